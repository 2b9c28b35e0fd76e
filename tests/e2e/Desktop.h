// End-to-end runs of the real programs on an X server of the test's own (Xvfb), driven with
// xdotool and watched through Xlib.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct _XDisplay;

struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

constexpr uint32_t kNoBackground = 0xFFFFFFFF;

struct WindowGeometry {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

class Desktop {
public:
    // Starts Xvfb with a screen of width x height, and the server arguments after it (more
    // screens, extensions); Ready() tells whether it runs. width() and height() are then the
    // whole X screen's.
    Desktop(int width, int height, const std::vector<std::string>& serverArguments = {});
    // An X screen of several monitors side by side, each `height` high (Xephyr with Xinerama on a
    // private Xvfb).
    Desktop(const std::vector<int>& monitorWidths, int height);
    ~Desktop();
    bool Ready() const { return display_ != nullptr; }
    static bool ToolsInstalled();
    static bool NestedInstalled();

    int width() const { return width_; }
    int height() const { return height_; }

    // The root window's picture: a pattern of the given colours in 40-pixel squares.
    void SetRootPattern(uint32_t a, uint32_t b);
    uint32_t RootPatternAt(int x, int y) const;
    // Paints the root window one colour; RootPatternAt still gives the pattern it showed before.
    void FillRoot(uint32_t colour);
    ScreenPicture Capture();
    // A viewable top-level window whose class is chibisaver, if there is one.
    bool FindWindow(WindowGeometry* found);
    // How many there are (the topmost one in `found`).
    int SaverWindows(WindowGeometry* found = nullptr);
    // Waits up to `seconds` for such a window.
    bool WaitForWindow(WindowGeometry* found, double seconds);
    // Runs xdotool with these arguments; true when it succeeded.
    bool Xdotool(const std::string& arguments);
    void Sync();
    const std::string& displayName() const { return displayName_; }
    pid_t serverPid() const { return server_; }

    // A window of this test's own client in one colour (or, with kNoBackground, none: it shows
    // what was on the screen before it), shown; override-redirect ones stay out of
    // a window manager's hands and above the others.
    unsigned long CreateWindow(int x, int y, int width, int height, uint32_t colour, bool overrideRedirect);
    void DestroyWindow(unsigned long window);
    // Hangs a picture of the 40-pixel pattern in these colours on `window` as its
    // _SCREENSAVER_SCREENSHOT pixmap, the way an XScreenSaver daemon does.
    void SetScreenshot(unsigned long window, int width, int height, uint32_t a, uint32_t b);
    // What another client does to take the pointer away: grabs it for `window` (true when it
    // got it), moves it to (x, y) and gives `window` the focus.
    bool GrabPointer(unsigned long window);
    void MovePointerAndFocus(unsigned long window, int x, int y);
    void Focus(unsigned long window);
    // Key presses that reach `window` of this client: WatchKeys asks for them, KeysReceived counts
    // those that came since.
    void WatchKeys(unsigned long window);
    int KeysReceived(unsigned long window);

private:
    int width_, height_;
    void Connect();
    pid_t server_ = -1;
    pid_t host_ = -1;
    _XDisplay* display_ = nullptr;
    unsigned long PatternPixmap(int width, int height, uint32_t a, uint32_t b);
    uint32_t patternA_ = 0, patternB_ = 0;
    std::string displayName_;
};

// A program run with extra environment variables.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
    ~Program();
    // Waits up to `seconds` for the end; true when it ended, with its exit code in `code`.
    bool WaitForExit(double seconds, int* code);
    bool Running();
    pid_t pid() const { return pid_; }
    void Signal(int signal);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;
};

std::string SaverBinary();
// The settings file's path and text in this test's Windows directory.
std::string SettingsPath();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
void SleepMs(int ms);
// The processes whose executable is `path`.
std::set<int> ProcessesOf(const std::string& path);
