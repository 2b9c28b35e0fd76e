// Linux: every screen is a fresh headless one, black, of exactly the size asked for.
#include "BenchHost.h"

#include "platform/posix/headless.h"

namespace bench_host {

bool PrepareScreen(int width, int height, std::string*) {
    headless::Install(width, height, 7);
    return true;
}

const char* Side() { return "linux"; }

}  // namespace bench_host
