// The sprite blit's cost: one 8-bit sheet frame through StretchDIBits at enlargements 1, 3 and 8
// with each of the two raster operations, and whole scene ticks of 50 sprites at GirlSize 2 on a
// 1024 x 768 screen.
//   build/bench/bench_blit
#include "platform/framework/afx.h"
#include "platform/posix/headless.h"
#include "saver/SaverWindow.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

namespace {

constexpr int kSheetWidth = 256, kSheetHeight = 483;

// A packed 8-bit sheet (info header, colour table, rows) with a pattern in every cell; as a BMP
// file image in a movable block when `fileImage` is set, the way the saver holds its sheets.
std::vector<uint8_t> SheetBytes(bool mask, bool fileImage) {
    const size_t file = fileImage ? sizeof(BITMAPFILEHEADER) : 0;
    const size_t header = sizeof(BITMAPINFOHEADER), table = 256 * 4, stride = kSheetWidth;
    std::vector<uint8_t> bytes(file + header + table + stride * kSheetHeight, 0);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = kSheetWidth;
    info.biHeight = kSheetHeight;
    info.biPlanes = 1;
    info.biBitCount = 8;
    info.biClrUsed = 256;
    memcpy(bytes.data() + file, &info, sizeof info);
    for (int i = 0; i < 256; ++i) {
        uint32_t c = mask ? (i ? 0xFFFFFFu : 0u) : (i == 255 ? 0xFFFFFFu : (uint32_t)i * 0x010307u);
        memcpy(bytes.data() + file + header + (size_t)i * 4, &c, 4);
    }
    uint8_t* pixels = bytes.data() + file + header + table;
    for (int y = 0; y < kSheetHeight; ++y)
        for (int x = 0; x < kSheetWidth; ++x) {
            bool inside = (x % 32) >= 4 && (x % 32) < 28 && (y % 40) >= 4 && (y % 40) < 38;
            pixels[(size_t)y * stride + (size_t)x] = (uint8_t)(inside ? (mask ? 1 : (x ^ y) & 0x7F) : (mask ? 0 : 255));
        }
    return bytes;
}

void StretchFrame(benchmark::State& state) {
    const int size = (int)state.range(0);
    const DWORD rop = state.range(1) ? SRCAND : SRCPAINT;
    headless::Install(1024, 768);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 1024, 768);
    SelectObject(dc, bitmap);
    std::vector<uint8_t> sheet = SheetBytes(rop == SRCPAINT, false);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(sheet.data());
    const uint8_t* bits = sheet.data() + sizeof(BITMAPINFOHEADER) + 1024;
    int frame = 0;
    for (auto _ : state) {
        // Row 1's eight frames in turn, mirrored every other one, as the walks draw them.
        const bool mirrored = frame & 1;
        const int column = (frame % 8) * 32 + (mirrored ? 31 : 0);
        benchmark::DoNotOptimize(StretchDIBits(dc, 300, 200, 32 * size, 40 * size, column, kSheetHeight - 83,
                                               mirrored ? -32 : 32, 40, bits, info, DIB_RGB_COLORS, rop));
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 32 * 40 * size * size);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
BENCHMARK(StretchFrame)->ArgNames({"S", "and"})->ArgsProduct({{1, 3, 8}, {0, 1}});

class BenchApp : public CWinApp {
public:
    BenchApp() { SetUpFromCommandLine(nullptr, "chibisaver /s", SW_SHOW); }
};

HGLOBAL SheetBlock(bool mask) {
    std::vector<uint8_t> bytes = SheetBytes(mask, true);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

void SceneTick(benchmark::State& state) {
    const int background = (int)state.range(0);
    headless::Install(1024, 768, 7);
    static BenchApp* app = new BenchApp;
    (void)app;
    SaverWindow* window = new SaverWindow;
    window->GirlNum = 50;
    window->GirlSize = 2;
    window->Background = background;
    window->SeedSprites();
    window->CreateFullScreen();
    window->imageSheet = SheetBlock(false);
    window->maskSheet = SheetBlock(true);
    window->sheetHeight = kSheetHeight;
    for (auto _ : state) window->OnTimer(1);
    state.SetItemsProcessed(state.iterations() * 50);
    state.SetLabel(background ? "black" : "desktop");
}
BENCHMARK(SceneTick)->ArgName("Background")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
