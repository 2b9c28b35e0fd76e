// Draws the shared stretch-blit cases with the platform's own StretchDIBits and prints one line
// per case: its name, the call's result and a hash of the destination. "dump N" prints case N's
// destination pixels. Built by hand for Windows:
//   i686-w64-mingw32-g++ -static -O2 -I tests/oracle tests/oracle/stretch_oracle.cpp -o stretch_oracle.exe -lgdi32
//   WINEPREFIX=/tmp/wp WINEDEBUG=-all xvfb-run -a wine stretch_oracle.exe
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "stretch_cases.h"

using namespace stretch_cases;

int main(int argc, char** argv) {
    int dump = argc > 2 && !strcmp(argv[1], "dump") ? atoi(argv[2]) : -1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kDestWidth;
    bi.bmiHeader.biHeight = -kDestHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    uint32_t* px = (uint32_t*)bits;
    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND};
    const auto& cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (int y = 0; y < kDestHeight; ++y)
            for (int x = 0; x < kDestWidth; ++x) px[y * kDestWidth + x] = DestinationPattern(x, y);
        GdiFlush();
        std::vector<uint8_t> dib = MakeDib(c);
        const BITMAPINFO* info = (const BITMAPINFO*)dib.data();
        int colours = c.bpp == 24 ? 0 : 1 << c.bpp;
        int r = StretchDIBits(dc, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, dib.data() + 40 + colours * 4,
                              info, DIB_RGB_COLORS, rops[c.rop]);
        GdiFlush();
        if ((int)i == dump) {
            for (int y = 0; y < kDestHeight; ++y) {
                for (int x = 0; x < kDestWidth; ++x) {
                    uint32_t v = px[y * kDestWidth + x] & 0xFFFFFF;
                    printf("%06x ", v == DestinationPattern(x, y) ? 0xFFFFFFu : v);
                }
                printf("\n");
            }
            continue;
        }
        if (dump < 0) printf("%s|%d|%08x\n", c.name, r, Hash(px, kDestWidth * kDestHeight));
    }
    return 0;
}
