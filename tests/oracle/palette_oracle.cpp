// Prints what the platform's nearest-colour lookup answers for a fixed set of palettes and
// colours, ties among equally near entries included. Built for Windows and run under Wine, its
// output is the expected table of tests/platform/NearestColourTest.cpp.
//
//   i686-w64-mingw32-g++ -static -O2 -o palette_oracle.exe palette_oracle.cpp -lgdi32
//   WINEPREFIX=/tmp/wp WINEDEBUG=-all wine palette_oracle.exe
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

HPALETTE MakePalette(const BYTE (*rgb)[3], int n) {
    LOGPALETTE* lp = (LOGPALETTE*)calloc(1, sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)n;
    for (int i = 0; i < n; ++i) {
        lp->palPalEntry[i].peRed = rgb[i][0];
        lp->palPalEntry[i].peGreen = rgb[i][1];
        lp->palPalEntry[i].peBlue = rgb[i][2];
    }
    HPALETTE p = CreatePalette(lp);
    free(lp);
    return p;
}

unsigned state = 12345;
BYTE Next() {
    state = state * 1103515245u + 12345u;
    return (BYTE)(state >> 16);
}

}  // namespace

int main() {
    // Small palettes where squared distance, city-block distance, the largest channel difference
    // and weighted measures disagree, and where entries tie.
    static const BYTE small[][3] = {
        {0, 0, 0},    {10, 0, 0},   {0, 10, 0},  {0, 0, 10},   {4, 4, 0},     {0, 0, 6},
        {10, 0, 0},   {255, 255, 255}, {128, 128, 128}, {0, 0, 0}, {3, 3, 3}, {200, 100, 50}};
    HPALETTE p = MakePalette(small, 12);
    static const BYTE colours[][3] = {
        {0, 0, 0},   {5, 0, 0},     {0, 5, 0},       {0, 0, 5},     {10, 0, 0},    {2, 2, 2},
        {1, 1, 0},   {2, 2, 3},     {5, 5, 0},       {7, 7, 7},     {64, 64, 64},  {192, 192, 192},
        {191, 191, 191}, {200, 100, 50}, {255, 0, 0}, {0, 0, 255},  {128, 0, 128}, {5, 5, 5}};
    printf("small:");
    for (auto& c : colours) printf(" %u", GetNearestPaletteIndex(p, RGB(c[0], c[1], c[2])));
    printf("\n");
    DeleteObject(p);

    // Entry order matters only for ties: the same colours reversed.
    static const BYTE pair[][3] = {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}};
    p = MakePalette(pair, 4);
    static const BYTE pairColours[][3] = {{5, 0, 0}, {0, 5, 0}, {0, 0, 0}, {5, 5, 0}, {0, 0, 9}};
    printf("pair:");
    for (auto& c : pairColours) printf(" %u", GetNearestPaletteIndex(p, RGB(c[0], c[1], c[2])));
    printf("\n");
    DeleteObject(p);

    // Measures: A = (4,4,0) is nearer to black by squares, B = (0,0,6) by city block.
    static const BYTE measure[][3] = {{0, 0, 6}, {4, 4, 0}, {9, 0, 0}, {0, 8, 0}};
    p = MakePalette(measure, 4);
    static const BYTE measureColours[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 3, 3}};
    printf("measure:");
    for (auto& c : measureColours) printf(" %u", GetNearestPaletteIndex(p, RGB(c[0], c[1], c[2])));
    printf("\n");
    DeleteObject(p);

    // A full 256-entry palette of pseudo-random colours and 200 pseudo-random colours.
    BYTE random[256][3];
    for (auto& e : random) {
        e[0] = Next();
        e[1] = Next();
        e[2] = Next();
    }
    p = MakePalette(random, 256);
    printf("random:");
    for (int i = 0; i < 200; ++i) {
        BYTE r = Next(), g = Next(), b = Next();
        printf(" %u", GetNearestPaletteIndex(p, RGB(r, g, b)));
    }
    printf("\n");
    // A COLORREF with a high byte set (a palette index or relative colour form).
    printf("forms: %u %u\n", GetNearestPaletteIndex(p, 0x01000005), GetNearestPaletteIndex(p, 0x02FFFFFF));
    DeleteObject(p);

    // Palettes the platform may refuse.
    LOGPALETTE* lp = (LOGPALETTE*)calloc(1, sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    lp->palVersion = 0x300;
    lp->palNumEntries = 0;
    HPALETTE empty = CreatePalette(lp);
    lp->palVersion = 0;
    lp->palNumEntries = 2;
    HPALETTE version0 = CreatePalette(lp);
    printf("create: empty=%d version0=%d\n", empty != nullptr, version0 != nullptr);
    if (empty) {
        WORD n = 0xAAAA;
        int got = GetObjectA(empty, 4, &n);
        printf("empty: getobject=%d count=%u nearest=%u\n", got, n, GetNearestPaletteIndex(empty, 0));
    }
    printf("nearest(null)=%u\n", GetNearestPaletteIndex(nullptr, 0));
    HDC screen = GetDC(nullptr);
    PALETTEENTRY sys[256] = {};
    printf("system: numcolors=%d entries=%u\n", GetDeviceCaps(screen, NUMCOLORS),
           GetSystemPaletteEntries(screen, 0, 256, sys));
    ReleaseDC(nullptr, screen);
    free(lp);
    return 0;
}
