// Windows: the display's own screen, which has to hold the picture (under Wine, the X server's
// screen: bench/compare.sh starts one large enough for every case).
#include "BenchHost.h"

#include "platform/win32.h"

namespace bench_host {

bool PrepareScreen(int width, int height, std::string* whyNot) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w >= width && h >= height) return true;
    *whyNot = "the screen is " + std::to_string(w) + "x" + std::to_string(h) + ", smaller than the case";
    return false;
}

const char* Side() { return "windows"; }

}  // namespace bench_host
