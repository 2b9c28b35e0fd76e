/*
 * Runs the saver's window in its own message loop and records what it does. RunRecorder parses the
 * options, sets up the screen, clock and settings directory, writes the overrides, opens the
 * outputs, and only then creates the window. In the loop, each timer message counts as a tick and
 * gives a trace line, and the paint that follows gives the frame for the sinks. The order of the
 * setup matters, because later steps depend on the directory and clock chosen by earlier ones.
 */
#include "Recorder.h"

#include "RecordHost.h"
#include "saver/SaverWindow.h"

#include <stdio.h>

namespace {

const char kSettingsFile[] = "chibisaver.INI";

// The file name has no directory, so UseWindowsDirectory must have run first. The longest int,
// -2147483648, takes 12 bytes with its end mark and fits.
void WriteSetting(const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA("Config", key, text, kSettingsFile);
}

// Reads the screen as it is now through the platform's own calls.
bool ReadScreen(int width, int height, std::vector<uint32_t>* pixels) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so the first pixel is the top left
    // one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = dib && bits;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, dib);
        ok = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
        // GDI may hold drawing calls back in a batch; the bits are read directly, so the copy has
        // to be finished first.
        GdiFlush();
        const uint32_t* p = (const uint32_t*)bits;
        pixels->assign(p, p + (size_t)width * height);
        // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is cleared to leave plain
        // 0xRRGGBB values.
        for (auto& v : *pixels) v &= 0xFFFFFF;
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Owns the directories it makes and removes them with their contents when it goes out of scope,
// which covers every early return of RunRecorder.
class TemporaryDirectories {
public:
    ~TemporaryDirectories() {
        for (auto& d : dirs_) record_host::RemoveDirectoryTree(d);
    }
    std::string Make() {
        std::string d = record_host::MakeTemporaryDirectory();
        if (!d.empty()) dirs_.push_back(d);
        return d;
    }

private:
    std::vector<std::string> dirs_;
};

}  // namespace

// Builds one JSON object without a line break. Each slot is an array of seven numbers in the order
// listed below; readers find them by position, so reordering them changes the format.
std::string TraceLine(int tick, const SaverWindow& w) {
    std::string line = "{\"tick\":" + std::to_string(tick) + ",\"slots\":[";
    for (int i = 0; i < kSpriteSlots; ++i) {
        if (i) line += ',';
        line += '[';
        const int values[7] = {w.action[i], w.tick[i], w.x[i], w.y[i], w.column[i], w.phase[i], w.direction[i]};
        for (int k = 0; k < 7; ++k) {
            if (k) line += ',';
            line += std::to_string(values[k]);
        }
        line += ']';
    }
    line += "],\"drawOrder\":[";
    // All slots are listed above, but the draw order has only the first GirlNum entries, capped at
    // kSpriteSlots so that the array is not overrun.
    for (int i = 0; i < w.GirlNum && i < kSpriteSlots; ++i) {
        if (i) line += ',';
        line += std::to_string(w.drawOrder[i]);
    }
    line += "]}";
    return line;
}

// Returns the process's exit status: 2 when the command line, screen or windows directory is
// refused, 1 when a file, a directory or the screen cannot be read or written, 0 otherwise.
int RunRecorder(int argc, char** argv) {
    RecordOptions options;
    std::string error;
    if (!ParseRecordOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "chibisaver-record: %s\n%s", error.c_str(), kRecordUsage);
        return 2;
    }
    if (options.showHelp) {
        printf("%s%s", kRecordUsage, kRecordHelp);
        return 0;
    }
    if (options.showVersion) {
        printf("chibisaver-record %s\n", CHIBI_VERSION);
        return 0;
    }
    // Read before PrepareScreen, which starts the run's clock at this value.
    const int64_t seed = options.haveSeed ? options.seed : (int64_t)time(nullptr);
    if (!record_host::PrepareScreen(options.screenWidth, options.screenHeight, seed, &error)) {
        fprintf(stderr, "chibisaver-record: %s\n", error.c_str());
        return 2;
    }

    TemporaryDirectories temporaries;
    std::string windowsDir = options.windowsDir;
    if (windowsDir.empty()) {
        windowsDir = temporaries.Make();
        if (windowsDir.empty()) {
            fprintf(stderr, "chibisaver-record: cannot make a temporary directory\n");
            return 1;
        }
    }
    // With no --windows-dir this copies the fresh empty directory, so such a run makes two
    // temporary directories.
    if (options.AnyOverride()) {
        // Overrides are for this run only: the run works on a copy, and no file of the user's changes.
        std::string copy = temporaries.Make();
        if (copy.empty() || !record_host::CopyDirectoryFiles(windowsDir, copy)) {
            fprintf(stderr, "chibisaver-record: cannot copy the windows directory '%s'\n", windowsDir.c_str());
            return 1;
        }
        windowsDir = copy;
    }
    if (!record_host::UseWindowsDirectory(windowsDir, &error)) {
        fprintf(stderr, "chibisaver-record: %s\n", error.c_str());
        return 2;
    }
    // These must follow UseWindowsDirectory, which decides where the files land. Any one of them
    // being set also made AnyOverride true, so they go into the copy.
    if (options.haveGirls) WriteSetting("GirlNum", options.girls);
    if (options.haveGirlSize) WriteSetting("GirlSize", options.girlSize);
    if (options.haveSpeed) WriteSetting("GirlSpeed", options.speed);
    if (options.haveBackground) WriteSetting("Background", options.background);
    if (options.haveSound) WriteSetting("CheckSound", options.sound);
    if (options.haveInstallDir)
        WritePrivateProfileStringA("Config", ".\\InstallDirectory", options.installDir.c_str(), "KUMORINE2.INI");

    if (!options.desktopFile.empty() && !record_host::DrawDesktop(options.desktopFile, &error)) {
        fprintf(stderr, "chibisaver-record: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::unique_ptr<FrameSink>> sinks;
    if (!MakeFrameSinks(options, &sinks, &error)) {
        fprintf(stderr, "chibisaver-record: %s\n", error.c_str());
        return 1;
    }

    FILE* trace = nullptr;
    if (!options.traceFile.empty()) {
        trace = fopen(options.traceFile.c_str(), "wb");
        if (!trace) {
            fprintf(stderr, "chibisaver-record: cannot write trace '%s'\n", options.traceFile.c_str());
            return 1;
        }
    }

    // Saver mode as the saver itself runs it, with the saver's own settings file.
    CWinApp* app = AfxGetApp();
    app->m_pszProfileName = kSettingsFile;
    SaverWindow* window = new SaverWindow;
    if (trace) fprintf(trace, "%s\n", TraceLine(0, *window).c_str());
    window->CreateFullScreen();
    app->m_pMainWnd = window;
    HWND hwnd = window->m_hWnd;

    int ticks = 0;
    uint32_t tickTime = 0;
    bool failed = false;
    std::vector<uint32_t> pixels;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        bool isTimer = msg.message == WM_TIMER && msg.hwnd == hwnd;
        bool isPaint = msg.message == WM_PAINT && msg.hwnd == hwnd;
        // Kept for the paint that follows, so that a frame carries the time of its tick and not of
        // its paint.
        if (isTimer) tickTime = msg.time;
        DispatchMessageA(&msg);
        // Handling the message may have destroyed the window, so its state is read only while the
        // handle is still valid.
        if (isTimer && IsWindow(hwnd)) {
            ++ticks;
            if (trace) fprintf(trace, "%s\n", TraceLine(ticks, *window).c_str());
        }
        if (isPaint && IsWindow(hwnd)) {
            // Counts from the first tick: with --every 3 the frames kept are those of ticks 1, 4
            // and 7. A paint before the first tick is not recorded.
            if (ticks > 0 && !sinks.empty() && (ticks - 1) % options.every == 0) {
                if (!ReadScreen(options.screenWidth, options.screenHeight, &pixels)) {
                    error = "cannot read the screen";
                    failed = true;
                }
                for (auto& sink : sinks)
                    if (!failed && !sink->Frame(ticks, tickTime, pixels, options.screenWidth, options.screenHeight, &error))
                        failed = true;
            }
            // The end is checked after a paint, not at the tick, so the last tick's frame is
            // recorded first. With --ticks 0 the first paint ends the run. The loop itself goes on
            // until GetMessageA returns 0 for WM_QUIT.
            if (ticks >= options.ticks || failed) DestroyWindow(hwnd);
        }
    }
    app->m_pMainWnd = nullptr;
    // Sinks are finished only if nothing has failed so far, and the first failure skips the rest.
    for (auto& sink : sinks)
        if (!failed && !sink->Finish(&error)) failed = true;
    // Buffered lines may reach the disk only at the close, so a full disk can first show up here.
    // The trace is closed even when the run has already failed.
    if (trace && fclose(trace) != 0) {
        error = "cannot write trace '" + options.traceFile + "'";
        failed = true;
    }
    if (failed) {
        fprintf(stderr, "chibisaver-record: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
