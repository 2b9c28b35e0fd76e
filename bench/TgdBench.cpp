// Benchmarks of the sheet pipeline: decoding a packed 256 x 483 sheet, packing it, and moving it
// onto a palette.
#include "image/Palette.h"
#include "image/TgdDecoder.h"
#include "tools/tgdtool/SheetImage.h"
#include "tools/tgdtool/TgdEncoder.h"

#include <benchmark/benchmark.h>

namespace {

// Figures on a white background, shaped like the saver's sheet.
std::vector<uint8_t> Sheet() {
    SheetImage s;
    s.width = 256;
    s.height = 483;
    for (int i = 0; i < 256; ++i) s.colours.push_back(Rgb{(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(255 - i)});
    s.pixels.resize(256 * 483);
    for (int y = 0; y < 483; ++y)
        for (int x = 0; x < 256; ++x) {
            // Offsets from the middle of a 32 x 40 cell. The test below draws an ellipse reaching
            // 8 pixels sideways (3 * 64 = 192 < 200) and 14 up or down (196 < 200); pixels outside
            // it get index 0.
            int cx = x % 32 - 16, cy = y % 40 - 20;
            s.pixels[(size_t)y * 256 + x] = (uint8_t)(cx * cx * 3 + cy * cy < 200 ? 1 + (x / 32 + y / 40 * 3 + cy / 5 + cx / 3) % 60 : 0);
        }
    return BuildBmpImage(s);
}

void DecodeSheet(benchmark::State& state) {
    std::vector<uint8_t> file = BuildTgdFile(Sheet());
    std::vector<uint8_t> payload;
    for (auto _ : state) {
        // The decoder is handed a writable buffer, so each pass starts from a fresh copy of the
        // packed bytes after the header. The copy is timed too.
        payload.assign(file.begin() + kTgdHeaderSize, file.end());
        HGLOBAL block = UnpackTgdPayload(payload.data(), payload.size());
        benchmark::DoNotOptimize(block);
        GlobalFree(block);
    }
    // Counts unpacked bytes, not packed ones, so the rate is that of the output.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Sheet().size());
}
BENCHMARK(DecodeSheet);

void PackSheet(benchmark::State& state) {
    std::vector<uint8_t> sheet = Sheet();
    // The packed result is a temporary, so its release is timed along with the packing.
    for (auto _ : state) benchmark::DoNotOptimize(BuildTgdFile(sheet));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sheet.size());
}
BENCHMARK(PackSheet);

void RemapSheet(benchmark::State& state) {
    std::vector<uint8_t> sheet = Sheet();
    // LOGPALETTE already holds one entry, so this leaves room for one more than the 256 used.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = (LOGPALETTE*)storage.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {(BYTE)(255 - i), (BYTE)i, (BYTE)(i * 5), 0};
    HPALETTE palette = CreatePalette(lp);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sheet.size());
    for (auto _ : state) {
        // One block serves all passes; copying the sheet in again gives each the same starting
        // pixels, at the price of timing the copy.
        memcpy(GlobalLock(block), sheet.data(), sheet.size());
        GlobalUnlock(block);
        benchmark::DoNotOptimize(RemapToPalette(CPalette::FromHandle(palette), block));
    }
    GlobalFree(block);
    DeleteObject(palette);
}
BENCHMARK(RemapSheet);

}  // namespace

BENCHMARK_MAIN();
