// chibisaver-bench: what a tick of the saver costs, piece by piece, on the platform it runs on.
// The same source builds for Linux (our own GDI on a headless screen) and for Windows (the
// platform's own GDI; under Wine, Wine's), so bench/compare.sh can set the two side by side.
//
//   BM_Tick/<W>/<H>/<S>/<Background>   the saver's whole timer handler, 50 sprites of size S
//   BM_Paint/<W>/<H>                   the paint that follows a tick (the tick itself not timed)
//   BM_StretchFrame/<S>/<mirrored>/<rop>  one frame of the sheet through StretchDIBits
//   BM_TgdDecode/<case>                the sheet decoder, bytes of output per second
//   BM_FrameCopy/<W>/<H>               one full frame copied, the floor every full redraw pays
#include "BenchHost.h"
#include "image/PackedBitmap.h"
#include "image/TgdDecoder.h"
#include "platform/framework/afx.h"
#include "saver/SaverWindow.h"
#include "tools/tgdtool/TgdEncoder.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kSheetWidth = 256, kSheetHeight = 483;

// A packed 8-bit sheet (info header, colour table, rows) with a figure in every cell, white
// around it on the image sheet and black around it on the mask; with a BMP file header in front
// when `fileImage` is set, the way the saver holds its sheets.
std::vector<uint8_t> SheetBytes(bool mask, bool fileImage) {
    const size_t file = fileImage ? kDibFileHeaderSize : 0;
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
            const int cx = x % 32 - 16, cy = y % 40 - 20;
            const bool inside = cx * cx * 3 + cy * cy < 300;
            pixels[(size_t)y * stride + (size_t)x] = (uint8_t)(inside ? (mask ? 1 : (x ^ y) & 0x7F) : (mask ? 0 : 255));
        }
    return bytes;
}

HGLOBAL SheetBlock(bool mask) {
    std::vector<uint8_t> bytes = SheetBytes(mask, true);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

class BenchApp : public CWinApp {
public:
    BenchApp() { SetUpFromCommandLine(nullptr, "chibisaver /s", SW_SHOW); }
};

// The saver's window at width x height with 50 sprites of `size` over the desktop (black here)
// or over black, its sprites placed the same way on every platform.
class Scene {
public:
    Scene(int width, int height, int size, int background) {
        static BenchApp* app = new BenchApp;
        (void)app;
        window_ = new SaverWindow;
        window_->screenWidth = width;
        window_->screenHeight = height;
        window_->GirlNum = 50;
        window_->GirlSize = size;
        window_->Background = background;
        window_->CheckSound = 0;
        window_->CreateFullScreen();
        window_->imageSheet = SheetBlock(false);
        window_->maskSheet = SheetBlock(true);
        window_->sheetHeight = kSheetHeight;
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return (int)((seed >> 8) % (uint32_t)range);
        };
        for (int i = 0; i < kSpriteSlots; ++i) {
            window_->x[i] = next(width - 32 * size);
            window_->y[i] = next(height - 40 * size);
            window_->tick[i] = next(20);
            window_->action[i] = next(10);
            window_->column[i] = 0;
            window_->phase[i] = 0;
            window_->direction[i] = 0;
            window_->drawOrder[i] = i;
        }
    }
    ~Scene() {
        ::DestroyWindow(window_->m_hWnd);
        // The saver's surfaces outlive its window in the program; here the next case makes its own.
        backBufferDC.DeleteDC();
        snapshotDC.DeleteDC();
        backBufferBitmap.DeleteObject();
        snapshotBitmap.DeleteObject();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    SaverWindow* operator->() { return window_; }

private:
    SaverWindow* window_;
};

bool Prepare(benchmark::State& state, int width, int height) {
    std::string why;
    if (bench_host::PrepareScreen(width, height, &why)) return true;
    state.SkipWithError(why.c_str());
    return false;
}

void Tick(benchmark::State& state, int width, int height, int size, int background) {
    if (!Prepare(state, width, height)) return;
    Scene scene(width, height, size, background);
    for (auto _ : state) scene->OnTimer(1);
    state.counters["frames_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void Paint(benchmark::State& state, int width, int height) {
    if (!Prepare(state, width, height)) return;
    Scene scene(width, height, 1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        scene->OnTimer(1);
        state.ResumeTiming();
        scene->OnPaint();
        GdiFlush();
    }
}

void StretchFrame(benchmark::State& state, int size, bool mirrored, DWORD rop) {
    if (!Prepare(state, 1920, 1080)) return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1920, 1080);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<uint8_t> sheet = SheetBytes(rop == SRCPAINT, false);
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(sheet.data());
    const uint8_t* bits = sheet.data() + sizeof(BITMAPINFOHEADER) + 1024;
    int frame = 0;
    for (auto _ : state) {
        // Row 1's eight frames in turn, at the places the walks take.
        const int column = (frame % 8) * 32 + (mirrored ? 31 : 0);
        benchmark::DoNotOptimize(StretchDIBits(dc, 300 + frame % 64, 200 + frame % 32, 32 * size, 40 * size, column,
                                               kSheetHeight - 83, mirrored ? -32 : 32, 40, bits, info,
                                               DIB_RGB_COLORS, rop));
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 32 * 40 * size * size);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// An LZSS stream as the sheet format holds it (unpacked size, then the bit stream), scrambled.
class StreamWriter {
public:
    void Literal(uint8_t b) {
        Bit(1);
        Bits(b, 8);
        ++size_;
    }
    void Match(int position, int length) {
        Bit(0);
        Bits((uint32_t)position, 12);
        Bits((uint32_t)(length - 2), 4);
        size_ += (uint32_t)length;
    }
    std::vector<uint8_t> Payload() {
        Bit(0);
        Bits(0, 12);  // the end
        while (used_) Bit(0);
        std::vector<uint8_t> out(4 + bytes_.size());
        for (int i = 0; i < 4; ++i) out[(size_t)i] = (uint8_t)(size_ >> (24 - 8 * i));
        std::copy(bytes_.begin(), bytes_.end(), out.begin() + 4);
        DescrambleTgdPayload(out.data(), out.size());  // the same XOR scrambles
        return out;
    }

private:
    void Bit(int b) {
        current_ = (uint8_t)(current_ << 1 | (b & 1));
        if (++used_ == 8) bytes_.push_back(current_), used_ = 0, current_ = 0;
    }
    void Bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) Bit((int)(v >> i) & 1);
    }
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
    uint32_t size_ = 0;
};

std::vector<uint8_t> SheetPayload(bool mask) {
    std::vector<uint8_t> file = BuildTgdFile(SheetBytes(mask, true));
    return std::vector<uint8_t>(file.begin() + kTgdHeaderSize, file.end());
}

// The decoder's cases: a stream of literals only, of the longest copies only, and the two sheets
// as the packer writes them.
std::vector<uint8_t> DecodeCase(const std::string& name) {
    constexpr int kBytes = 256 * 1024;
    StreamWriter w;
    if (name == "literals") {
        uint32_t seed = 1;
        for (int i = 0; i < kBytes; ++i) w.Literal((uint8_t)((seed = seed * 1664525u + 1013904223u) >> 24));
        return w.Payload();
    }
    if (name == "matches") {
        for (int i = 0; i < kBytes / 17; ++i) w.Match(1 + (i * 97) % 4000, 17);
        return w.Payload();
    }
    return SheetPayload(name == "mask");
}

void TgdDecode(benchmark::State& state, const std::string& name) {
    const std::vector<uint8_t> payload = DecodeCase(name);
    std::vector<uint8_t> work(payload.size());
    DWORD size = 0;
    for (auto _ : state) {
        memcpy(work.data(), payload.data(), payload.size());
        HGLOBAL block = UnpackTgdPayload(work.data(), work.size(), &size);
        benchmark::DoNotOptimize(block);
        GlobalFree(block);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

void FrameCopy(benchmark::State& state, int width, int height) {
    std::vector<uint32_t> from((size_t)width * height, 0x336699), to((size_t)width * height);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(from.size() * sizeof(uint32_t)));
}

const char* RopName(DWORD rop) { return rop == SRCCOPY ? "SRCCOPY" : rop == SRCPAINT ? "SRCPAINT" : "SRCAND"; }

void RegisterAll() {
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
    for (auto& wh : sizes) {
        const std::string at = "/" + std::to_string(wh[0]) + "/" + std::to_string(wh[1]);
        for (int s : {1, 4, 10})
            for (int background : {0, 1})
                benchmark::RegisterBenchmark(
                    ("BM_Tick" + at + "/" + std::to_string(s) + (background ? "/black" : "/desktop")).c_str(), Tick,
                    wh[0], wh[1], s, background)
                    ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Paint" + at).c_str(), Paint, wh[0], wh[1])->Unit(benchmark::kMillisecond);
    }
    for (int s : {1, 4, 10})
        for (bool mirrored : {false, true})
            for (DWORD rop : {(DWORD)SRCCOPY, (DWORD)SRCPAINT, (DWORD)SRCAND})
                benchmark::RegisterBenchmark(("BM_StretchFrame/" + std::to_string(s) + "/" +
                                              std::to_string(mirrored ? 1 : 0) + "/" + RopName(rop))
                                                 .c_str(),
                                             StretchFrame, s, mirrored, rop)
                    ->Unit(benchmark::kMicrosecond);
    for (const char* name : {"literals", "matches", "sheet", "mask"})
        benchmark::RegisterBenchmark((std::string("BM_TgdDecode/") + name).c_str(), TgdDecode, std::string(name))
            ->Unit(benchmark::kMicrosecond);
    for (auto& wh : sizes)
        benchmark::RegisterBenchmark(
            ("BM_FrameCopy/" + std::to_string(wh[0]) + "/" + std::to_string(wh[1])).c_str(), FrameCopy, wh[0], wh[1])
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("side", bench_host::Side());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
