// The saver in windows that a screen-saver daemon or its preview pane hands over
// (XSCREENSAVER_WINDOW), as they really behave: a pane that is resized, one daemon's windows on two
// monitors at once, and windows the saver cannot draw in or that go before it has looked at them.
#include "Desktop.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines names (None, Bool) that its templates use.
#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr uint32_t kBlue = 0x2050A0, kSand = 0xE0C080, kRose = 0xC03060, kMint = 0x60C090;

std::string Settings(int background, int count, int size, int speed, int sound = 0) {
    return "[Config]\r\nCheckSound=" + std::to_string(sound) + "\r\nGirlNum=" + std::to_string(count) +
           "\r\nBackground=" + std::to_string(background) + "\r\nGirlSize=" + std::to_string(size) +
           "\r\nGirlSpeed=" + std::to_string(speed) + "\r\n";
}

std::string Hex(unsigned long long id) {
    std::ostringstream text;
    text << "0x" << std::hex << id;
    return text.str();
}

std::unique_ptr<Program> StartEmbedded(const std::string& window) {
    return std::make_unique<Program>(std::vector<std::string>{SaverBinary(), "/s"},
                                     std::map<std::string, std::string>{{"XSCREENSAVER_WINDOW", window},
                                                                        {"SDL_AUDIODRIVER", "dummy"}});
}

std::string LogPath() { return std::string(getenv("XDG_RUNTIME_DIR")) + "/program.log"; }

// Pixels of the area that show the 40-pixel pattern in a and b, counted from the area's origin.
int PatternPixels(const ScreenPicture& p, int left, int top, int right, int bottom, uint32_t a, uint32_t b) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += p.At(x, y) == ((((x - left) / 40 + (y - top) / 40) % 2) ? a : b);
    return n;
}

// Waits until the area shows sprites over the pattern: most of it the pattern, some of it not.
bool WaitForSpritesOver(Desktop& desktop, int left, int top, int right, int bottom, uint32_t a, uint32_t b,
                        double seconds) {
    const int total = (right - left) * (bottom - top);
    for (int i = 0; i < seconds * 20; ++i) {
        int shown = PatternPixels(desktop.Capture(), left, top, right, bottom, a, b);
        if (shown > total / 2 && shown < total - 200) return true;
        SleepMs(50);
    }
    return false;
}

// Waits until the area shows a scene of the settings' kind, not of the defaults (one girl over the
// picture): more than a third of it black, and more lit than one girl covers.
bool WaitForSceneOverBlack(Desktop& desktop, int left, int top, int right, int bottom, double seconds) {
    const int total = (right - left) * (bottom - top);
    for (int i = 0; i < seconds * 40; ++i) {
        ScreenPicture p = desktop.Capture();
        int black = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) black += p.At(x, y) == 0;
        if (black > total / 3 && total - black > 32 * 40 * 2) return true;
        SleepMs(25);
    }
    return false;
}

// What the descriptors that `pid` holds open lead to, a line each.
std::string DescriptorsOf(pid_t pid) {
    std::string all;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    if (DIR* fds = opendir(dir.c_str())) {
        while (dirent* e = readdir(fds)) {
            char target[4096];
            ssize_t n = e->d_name[0] == '.' ? -1 : readlink((dir + e->d_name).c_str(), target, sizeof target);
            if (n > 0) all += std::string(e->d_name) + " " + std::string(target, (size_t)n) + "\n";
        }
        closedir(fds);
    }
    return all;
}

// The file that process `pid` runs, as (device, inode); (0, 0) when it cannot be seen.
std::pair<dev_t, ino_t> ProgramFileOf(pid_t pid) {
    struct stat st;
    if (stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// A home of its own for a daemon's filtered environment, with this settings file; empty when it
// cannot be made.
std::string HomeWithSettings(const std::string& settings) {
    char pattern[] = "/tmp/chibi-filtered-XXXXXX";
    if (!mkdtemp(pattern)) return "";
    const std::string home = pattern;
    if (system(("mkdir -p '" + home + "/.config/chibisaver'").c_str()) != 0) return "";
    WriteFile(home + "/.config/chibisaver/chibisaver.INI", settings);
    return home;
}

// The shared-memory segments that `pid` made and that still exist: each start of the saver makes
// its own, so new ones tell of a new start.
std::set<long> SegmentsOf(pid_t pid) {
    std::set<long> ids;
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, cpid = 0;
        if (fields >> key >> id >> perms >> size >> cpid && cpid == pid) ids.insert(id);
    }
    return ids;
}

// A go-between for one program's X connection (a display of its own, on a free number, that
// passes everything on to the real server) that destroys a window just before the program's
// `nth` request that names it reaches the server (of one request code, or of any): the window is
// then gone at that very moment of the program's start, as when a daemon is quick. The first
// request to change its attributes (XSelectInput) is the moment between its look and its watch.
class DestroyBefore {
public:
    static constexpr int kAnyRequest = -1, kChangeWindowAttributes = 2;
    DestroyBefore(const std::string& serverDisplay, unsigned long window, int nth, int request = kAnyRequest)
        : server_(serverDisplay), window_(window), nth_(nth), request_(request) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int number = 600; number < 1600 && display_.empty(); ++number) {
            if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The abstract name that Xlib tries first for the display, so no file is left behind.
            std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            memcpy(address.sun_path + 1, name.data(), name.size());
            socklen_t size = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener_, 4) == 0)
                display_ = ":" + std::to_string(number);
        }
        if (!display_.empty()) thread_ = std::thread([this] { Run(); });
    }
    ~DestroyBefore() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    const std::string& display() const { return display_; }
    bool destroyed() const { return destroyed_; }

private:
    static bool ReadAll(int fd, char* into, size_t size) {
        while (size > 0) {
            ssize_t n = read(fd, into, size);
            if (n <= 0) return false;
            into += n, size -= (size_t)n;
        }
        return true;
    }
    static bool WriteAll(int fd, const char* from, size_t size) {
        while (size > 0) {
            ssize_t n = write(fd, from, size);
            if (n <= 0) return false;
            from += n, size -= (size_t)n;
        }
        return true;
    }

    void Run() {
        std::vector<std::thread> ends;
        while (!stop_) {
            pollfd p = {listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::string path = "/tmp/.X11-unix/X" + server_.substr(1);
            memcpy(address.sun_path, path.data(), path.size());
            if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(client), close(server);
                continue;
            }
            // The server's side verbatim; the client's request by request.
            ends.emplace_back([client, server] {
                char buffer[65536];
                for (ssize_t n; (n = read(server, buffer, sizeof buffer)) > 0;)
                    if (!WriteAll(client, buffer, (size_t)n)) break;
                shutdown(client, SHUT_RDWR);
            });
            ends.emplace_back([this, client, server] {
                Requests(client, server);
                shutdown(server, SHUT_RDWR);
            });
        }
        for (auto& t : ends) t.join();
    }

    void Requests(int client, int server) {
        // The connection set-up: 12 bytes, then the authorisation's name and data, each padded to 4.
        char setup[12];
        if (!ReadAll(client, setup, sizeof setup) || setup[0] != 'l') return;
        uint16_t nameLength, dataLength;
        memcpy(&nameLength, setup + 6, 2);
        memcpy(&dataLength, setup + 8, 2);
        std::vector<char> rest(((size_t)nameLength + 3) / 4 * 4 + ((size_t)dataLength + 3) / 4 * 4);
        if (!ReadAll(client, rest.data(), rest.size()) || !WriteAll(server, setup, sizeof setup) ||
            !WriteAll(server, rest.data(), rest.size()))
            return;
        for (;;) {
            char header[8];
            if (!ReadAll(client, header, 4)) return;
            uint16_t units16;
            memcpy(&units16, header + 2, 2);
            size_t headerSize = 4, units = units16;
            if (units == 0) {  // a big request: the length follows
                uint32_t units32;
                if (!ReadAll(client, header + 4, 4)) return;
                memcpy(&units32, header + 4, 4);
                headerSize = 8, units = units32;
            }
            std::vector<char> body(units * 4 - headerSize);
            if (!ReadAll(client, body.data(), body.size())) return;
            // The window, named by the request's first or second word (a context's or a
            // pixmap's id comes before the drawable it is made for).
            uint32_t words[2] = {0, 0};
            if (!body.empty()) memcpy(words, body.data(), std::min<size_t>(body.size(), sizeof words));
            const bool names = words[0] == window_ || (request_ == kAnyRequest && words[1] == window_);
            const bool counted = names && (request_ == kAnyRequest || (unsigned char)header[0] == request_);
            if (counted && ++named_ == nth_ && !destroyed_) {
                if (Display* d = XOpenDisplay(server_.c_str())) {
                    XDestroyWindow(d, window_);
                    XSync(d, False);
                    XCloseDisplay(d);
                    destroyed_ = true;
                }
            }
            if (!WriteAll(server, header, headerSize) || !WriteAll(server, body.data(), body.size())) return;
        }
    }

    std::string server_, display_;
    unsigned long window_;
    int nth_, request_, named_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false}, destroyed_{false};
    std::thread thread_;
};

class Embedded : public ::testing::Test {
protected:
    void Open(int width = 640, int height = 480, const std::vector<std::string>& serverArguments = {}) {
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        desktop = std::make_unique<Desktop>(width, height, serverArguments);
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        remove(LogPath().c_str());
    }
    std::unique_ptr<Desktop> desktop;
};

// A preview pane resized, smaller and then larger: within a short while the whole window shows a
// scene of its new size over the picture it now carries, and a run of sizes in a row (a dragged
// pane) costs one new start.
TEST_F(Embedded, AResizedWindowShowsTheSceneAtItsNewSize) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    const int left = 40, top = 30;
    unsigned long window = desktop->CreateWindow(left, top, 320, 240, kSand, false);
    desktop->SetScreenshot(window, 320, 240, kBlue, kSand);
    WriteFile(SettingsPath(), Settings(0, 30, 1, 30));
    auto saver = StartEmbedded(Hex(window));
    ASSERT_TRUE(WaitForSpritesOver(*desktop, left, top, left + 320, top + 240, kBlue, kSand, 20))
        << "no sprites in the window";
    const std::set<long> first = SegmentsOf(saver->pid());
    ASSERT_FALSE(first.empty()) << "the saver's segments are not to be seen";

    struct Size {
        int width, height;
        uint32_t a, b;
    };
    // Each size comes with a picture of its own, as a daemon takes one for its new window.
    int shownWidth = 320, shownHeight = 240;
    // The last changes the height alone, as a pane dragged by its lower edge does.
    for (const Size& size : {Size{200, 150, kRose, kMint}, Size{560, 420, kMint, kBlue}, Size{560, 300, kRose, kBlue}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        desktop->SetScreenshot(window, size.width, size.height, size.a, size.b);
        std::set<long> before = SegmentsOf(saver->pid());
        // A dragged pane: many sizes within a fraction of a second, ending at the one wanted; a
        // side that keeps its length keeps it all the way.
        const int widthStep = size.width == shownWidth ? 0 : 7, heightStep = size.height == shownHeight ? 0 : 5;
        for (int step = 9; step >= 0; --step) {
            ASSERT_TRUE(desktop->Xdotool("windowsize " + std::to_string(window) + " " +
                                         std::to_string(size.width + step * widthStep) + " " +
                                         std::to_string(size.height + step * heightStep)));
            SleepMs(15);
        }
        shownWidth = size.width, shownHeight = size.height;
        const int right = left + size.width, bottom = top + size.height;
        ASSERT_TRUE(WaitForSpritesOver(*desktop, left, top, right, bottom, size.a, size.b, 5))
            << "the window does not show the scene over its new picture";
        // Whole: not one pixel of the window's own background or of the old picture is left, in
        // the grown part too, however long one looks.
        for (int look = 0; look < 3; ++look) {
            ScreenPicture p = desktop->Capture();
            int stale = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const uint32_t c = p.At(x, y);
                    const uint32_t want = (((x - left) / 40 + (y - top) / 40) % 2) ? size.a : size.b;
                    stale += c != want && (c == kSand || c == kBlue || c == kRose || c == kMint);
                }
            EXPECT_EQ(stale, 0) << "pixels of another picture are left in the window";
            SleepMs(300);
        }
        // One new start for the whole run of sizes: the segments of one more start, no more.
        std::set<long> after = SegmentsOf(saver->pid());
        std::set<long> made;
        for (long id : after)
            if (!before.count(id)) made.insert(id);
        EXPECT_EQ(made.size(), first.size()) << "not one new start for the run of sizes";
        EXPECT_TRUE(saver->Running());
    }
    desktop->DestroyWindow(window);
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(10, &code)) << "still running without its window";
    EXPECT_EQ(code, 0);
}

// A window shown over hers for a while and gone again (a dialog, a notification) leaves no hole:
// the part it uncovers shows her picture again at once, without waiting for her next frame.
TEST_F(Embedded, WhatAWindowAboveItUncoversShowsHerPictureAgain) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    // The daemon's window in a colour of its own, which nothing of hers shows; her frames slow, so
    // that only a repaint can fill what is uncovered.
    unsigned long window = desktop->CreateWindow(0, 0, 320, 240, kMint, false);
    desktop->SetScreenshot(window, 320, 240, kBlue, kSand);
    WriteFile(SettingsPath(), Settings(0, 10, 1, 1000));
    auto saver = StartEmbedded(Hex(window));
    ASSERT_TRUE(WaitForSpritesOver(*desktop, 0, 0, 320, 240, kBlue, kSand, 20)) << "no sprites in the window";
    const int left = 60, top = 50, right = 220, bottom = 170;
    unsigned long above = desktop->CreateWindow(left, top, right - left, bottom - top, kRose, true);
    SleepMs(200);
    desktop->DestroyWindow(above);
    int hole = -1;
    for (int i = 0; i < 40 && hole != 0; ++i) {
        SleepMs(25);
        ScreenPicture p = desktop->Capture();
        hole = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) hole += p.At(x, y) == kMint || p.At(x, y) == kRose;
    }
    EXPECT_EQ(hole, 0) << "pixels of the uncovered part are not hers";
    EXPECT_TRUE(saver->Running());
}

// A daemon starts one saver per monitor in the same second: the two windows show different scenes.
TEST_F(Embedded, TwoWindowsAtOnceShowDifferentScenes) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    unsigned long windows[2] = {desktop->CreateWindow(0, 0, 320, 240, 0, false),
                                desktop->CreateWindow(320, 0, 320, 240, 0, false)};
    // Over black, with a long period: the first scene stays while it is looked at.
    WriteFile(SettingsPath(), Settings(1, 20, 1, 5000));
    // Both start well inside one second, as the daemon's do.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    SleepMs((int)(1000 - now.tv_nsec / 1000000) + 50);
    auto one = StartEmbedded(Hex(windows[0]));
    auto two = StartEmbedded(Hex(windows[1]));
    bool drawn = false;
    ScreenPicture p;
    for (int i = 0; i < 400 && !drawn; ++i) {
        SleepMs(25);
        p = desktop->Capture();
        int lit[2] = {0, 0};
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 640; ++x) lit[x / 320] += p.At(x, y) != 0;
        drawn = lit[0] > 0 && lit[1] > 0 && p.At(0, 0) == 0 && p.At(639, 239) == 0;
    }
    ASSERT_TRUE(drawn) << "the two windows never both showed sprites";
    int same = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) same += p.At(x, y) == p.At(x + 320, y);
    EXPECT_LT(same, 320 * 240) << "both windows show the same scene";
    EXPECT_TRUE(one->Running() && two->Running());
}

// Windows the saver cannot draw in: its own one line on stderr, status 1, no Xlib dump.
TEST_F(Embedded, AWindowItCannotDrawInIsRefusedInOneLine) {
    struct Case {
        const char* what;
        std::vector<std::string> server;  // the X server's screen
        int kind;                         // 0: an input-only window, 1: a window of the screen's visual,
                                          // 2: the same, named by an id beyond X's 29 bits,
                                          // 3: the same, its id followed by more
        const char* said;
    };
    const Case cases[] = {
        {"input-only", {}, 0, "names an input-only window"},
        {"beyond 29 bits", {}, 2, "is not a window id"},
        {"trailing junk", {}, 3, "is not a window id"},
        {"StaticGray", {"-screen", "0", "320x240x8", "-cc", "0"}, 1, "colour-mapped visual"},
        {"GrayScale", {"-screen", "0", "320x240x8", "-cc", "1"}, 1, "colour-mapped visual"},
        {"StaticColor", {"-screen", "0", "320x240x8", "-cc", "2"}, 1, "colour-mapped visual"},
        {"PseudoColor", {"-screen", "0", "320x240x8", "-cc", "3"}, 1, "colour-mapped visual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(320, 240, c.server);
        if (IsSkipped() || HasFatalFailure()) return;
        Display* display = XOpenDisplay(desktop->displayName().c_str());
        ASSERT_NE(display, nullptr);
        XSetWindowAttributes attributes{};
        Window window = c.kind == 0 ? XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0,
                                                    InputOnly, CopyFromParent, 0, &attributes)
                                    : XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        WriteFile(SettingsPath(), Settings(0, 10, 1, 30));
        unsigned long long id = c.kind == 2 ? (1ull << 32) + window : window;
        auto saver = StartEmbedded(Hex(id) + (c.kind == 3 ? "junk" : ""));
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(20, &code)) << "it runs on";
        EXPECT_EQ(code, 1);
        std::string log = ReadFile(LogPath());
        EXPECT_EQ(log.rfind("chibisaver: cannot show the saver: XSCREENSAVER_WINDOW ", 0), 0u) << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        XCloseDisplay(display);
        desktop.reset();
    }
}

// The daemon's window goes right after the saver starts, while it is still setting up: it ends as
// it does when the window goes later, at every moment of that stretch.
TEST_F(Embedded, EndsWhenTheWindowGoesWhileItStarts) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    // Her sound on (its thread must not keep a saver without a window alive).
    WriteFile(SettingsPath(), Settings(0, 10, 1, 10, 1));
    for (int delay = 0; delay <= 60; delay += 3) {
        SCOPED_TRACE("gone after " + std::to_string(delay) + " ms");
        remove(LogPath().c_str());
        unsigned long window = desktop->CreateWindow(0, 0, 200, 150, 0, false);
        auto saver = StartEmbedded(Hex(window));
        SleepMs(delay);
        desktop->DestroyWindow(window);
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(10, &code)) << "a saver without a window runs on";
        // Gone before the saver looked at all, the window is as unknown as a wrong number.
        std::string log = ReadFile(LogPath());
        if (code == 1) EXPECT_NE(log.find("names no window of the display"), std::string::npos) << log;
        else EXPECT_EQ(code, 0) << log;
    }
}

// The same at the one moment that a sweep of delays rarely meets: the window goes after the saver
// has looked at it and before it watches it.
TEST_F(Embedded, EndsWhenTheWindowGoesBetweenItsLookAndItsWatch) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile(SettingsPath(), Settings(0, 10, 1, 10, 1));
    unsigned long window = desktop->CreateWindow(0, 0, 200, 150, 0, false);
    DestroyBefore proxy(desktop->displayName(), window, 1, DestroyBefore::kChangeWindowAttributes);
    ASSERT_FALSE(proxy.display().empty()) << "no free display number for the go-between";
    Program saver({SaverBinary(), "/s"},
                  {{"DISPLAY", proxy.display()}, {"XSCREENSAVER_WINDOW", Hex(window)}, {"SDL_AUDIODRIVER", "dummy"}});
    int code = -1;
    bool ended = saver.WaitForExit(10, &code);
    EXPECT_TRUE(proxy.destroyed()) << "the saver never watched its window";
    ASSERT_TRUE(ended) << "a saver without a window runs on";
    EXPECT_EQ(code, 0) << ReadFile(LogPath());
}

// The same at each of the start's requests that name the window in turn (its look, its watch, the
// picture's, the presenter's, its first puts): whichever meets the window's end, she ends with 0
// and her own line, never through the display library's report of the error.
TEST_F(Embedded, EndsWhenTheWindowGoesBeforeAnyRequestOfItsStart) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile(SettingsPath(), Settings(0, 10, 1, 10, 1));
    desktop->SetRootPattern(kBlue, kSand);
    for (int nth = 1; nth <= 16; ++nth) {
        SCOPED_TRACE("gone before request " + std::to_string(nth) + " that names it");
        remove(LogPath().c_str());
        unsigned long window = desktop->CreateWindow(0, 0, 200, 150, 0, false);
        desktop->SetScreenshot(window, 200, 150, kRose, kMint);
        DestroyBefore proxy(desktop->displayName(), window, nth);
        ASSERT_FALSE(proxy.display().empty()) << "no free display number for the go-between";
        Program saver({SaverBinary(), "/s"},
                      {{"DISPLAY", proxy.display()}, {"XSCREENSAVER_WINDOW", Hex(window)}, {"SDL_AUDIODRIVER", "dummy"}});
        int code = -1;
        bool ended = saver.WaitForExit(10, &code);
        ASSERT_TRUE(proxy.destroyed()) << "the start names the window fewer times";
        ASSERT_TRUE(ended) << "a saver without a window runs on";
        const std::string log = ReadFile(LogPath());
        // The first look is two requests (the window's attributes, then its geometry): gone
        // before it has seen the window, the saver finds it as unknown as a wrong number.
        if (nth <= 2 && code == 1) EXPECT_TRUE(code == 1 && log.find("names no window of the display") != std::string::npos) << log;
        else EXPECT_TRUE(code == 0 && log.find("has gone; nothing left to show") != std::string::npos) << code << log;
    }
}

// MATE's and Xfce's daemons start the saver with only these variables: her settings still come
// from her settings file under HOME.
TEST_F(Embedded, ReadsItsSettingsWithOnlyTheDaemonsEnvironment) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    // Over black, twenty of size 2: nothing like the defaults (one girl over the desktop). Her
    // sound stays off: without SDL_AUDIODRIVER it would open the machine's own sound devices,
    // which are no test's to use.
    const std::string home = HomeWithSettings(Settings(1, 20, 2, 30, 0));
    ASSERT_FALSE(home.empty());
    unsigned long window = desktop->CreateWindow(0, 0, 320, 240, kSand, false);
    Program saver({"/usr/bin/env", "-i", "DISPLAY=" + desktop->displayName(), "HOME=" + home,
                   "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/bus",
                   "XSCREENSAVER_WINDOW=" + Hex(window), SaverBinary(), "/s"},
                  {});
    EXPECT_TRUE(WaitForSceneOverBlack(*desktop, 0, 0, 320, 240, 10)) << "the settings file was not read";
    EXPECT_TRUE(saver.Running());
    desktop->DestroyWindow(window);
    int code = -1;
    EXPECT_TRUE(saver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
}

// A package upgrade replaces the program while she shows; then the daemon's window changes size.
// The new start is the program now on disk, with the user's settings (a settings file named after
// the replaced one would be a fresh one, the defaults), and it holds no more descriptors than the
// first start did (nothing of the old process is carried over).
TEST_F(Embedded, AfterAnUpgradeTheNewSizeStartsTheNewProgramWithTheUsersSettings) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    char pattern[] = "/tmp/chibi-upgrade-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string prefix = pattern, program = prefix + "/bin/chibisaver";
    const std::string share = SaverBinary().substr(0, SaverBinary().rfind('/')) + "/../share";
    ASSERT_EQ(system(("mkdir '" + prefix + "/bin' && ln -s \"$(realpath '" + share + "')\" '" + prefix +
                      "/share' && cp '" + SaverBinary() + "' '" + program + "'")
                         .c_str()),
              0);
    WriteFile(SettingsPath(), Settings(1, 20, 1, 30));
    unsigned long window = desktop->CreateWindow(0, 0, 320, 240, kSand, false);
    desktop->SetScreenshot(window, 320, 240, kBlue, kSand);
    Program saver({program, "/s"}, {{"XSCREENSAVER_WINDOW", Hex(window)}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(WaitForSceneOverBlack(*desktop, 0, 0, 320, 240, 10)) << "the first start did not show";
    const std::string descriptors = DescriptorsOf(saver.pid());
    const std::set<long> first = SegmentsOf(saver.pid());

    // The upgrade: a new file renamed over the old one, as dpkg does.
    ASSERT_EQ(system(("cp '" + SaverBinary() + "' '" + program + ".new' && mv '" + program + ".new' '" + program + "'")
                         .c_str()),
              0);
    struct stat now;
    ASSERT_EQ(stat(program.c_str(), &now), 0);
    desktop->SetScreenshot(window, 200, 150, kRose, kMint);
    ASSERT_TRUE(desktop->Xdotool("windowsize " + std::to_string(window) + " 200 150"));
    bool restarted = false;
    for (int i = 0; i < 200 && !restarted && saver.Running(); ++i) {
        restarted = ProgramFileOf(saver.pid()) == std::make_pair(now.st_dev, now.st_ino);
        SleepMs(25);
    }
    ASSERT_TRUE(restarted) << "the new start is not the program on disk now";
    // Shown once it has made its own segments: the old scene may still be on the screen till then.
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        for (long id : SegmentsOf(saver.pid())) shown |= !first.count(id);
        SleepMs(25);
    }
    EXPECT_TRUE(shown && WaitForSceneOverBlack(*desktop, 0, 0, 200, 150, 10)) << "the new start lost the user's settings";
    EXPECT_TRUE(saver.Running()) << ReadFile(LogPath());
    const std::string later = DescriptorsOf(saver.pid());
    EXPECT_EQ(std::count(later.begin(), later.end(), '\n'), std::count(descriptors.begin(), descriptors.end(), '\n'))
        << "the new start holds what the old one had open:\n" << later << "the first held:\n" << descriptors;
    const std::string settings = SettingsPath().substr(0, SettingsPath().rfind('/'));
    EXPECT_EQ(system(("ls '" + settings + "' | grep -q deleted").c_str()) == 0, false)
        << "a settings file named after the replaced program";
    desktop->DestroyWindow(window);
    int code = -1;
    EXPECT_TRUE(saver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(system(("rm -rf '" + prefix + "'").c_str()), 0);
}

// The processes whose parent is this one, but for `known`, each with its command line.
std::map<pid_t, std::string> ChildrenBut(const std::set<pid_t>& known) {
    std::map<pid_t, std::string> found;
    DIR* proc = opendir("/proc");
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        pid_t pid = atoi(e->d_name);
        std::string stat = pid > 0 ? ReadFile("/proc/" + std::string(e->d_name) + "/stat") : "";
        size_t end = stat.rfind(')');
        int parent = 0;
        if (end == std::string::npos || sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1) continue;
        if (parent != getpid() || known.count(pid)) continue;
        std::string line = ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        found[pid] = line;
    }
    if (proc) closedir(proc);
    return found;
}

// A daemon's filtered environment names no session bus, and her tune plays: nothing she starts
// outlives her (a bus launched for the display would live as long as the display does).
TEST_F(Embedded, WithHerSoundUnderTheDaemonsEnvironmentNothingOutlivesHer) {
    Open(320, 240);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string home = HomeWithSettings(Settings(1, 20, 1, 30, 1));
    ASSERT_FALSE(home.empty());
    unsigned long window = desktop->CreateWindow(0, 0, 320, 240, kSand, false);
    // Whatever outlives her comes to this process rather than to the system's first, to be seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The test's own runtime directory, which holds no bus; the sound on a device of no machine.
    Program saver({"/usr/bin/env", "-i", "DISPLAY=" + desktop->displayName(), "HOME=" + home, "PATH=/usr/bin:/bin",
                   "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + std::string(getenv("XDG_RUNTIME_DIR")),
                   "SDL_AUDIODRIVER=dummy", "XSCREENSAVER_WINDOW=" + Hex(window), SaverBinary(), "/s"},
                  {});
    EXPECT_TRUE(WaitForSceneOverBlack(*desktop, 0, 0, 320, 240, 10)) << "she did not show";
    SleepMs(300);
    desktop->DestroyWindow(window);
    int code = -1;
    EXPECT_TRUE(saver.WaitForExit(10, &code));
    EXPECT_EQ(code, 0) << ReadFile(LogPath());
    // What her helpers hand over to the reaper takes a moment to reach it.
    std::map<pid_t, std::string> left;
    for (int i = 0; i < 10 && left.empty(); ++i, SleepMs(50)) left = ChildrenBut({desktop->serverPid()});
    std::string named;
    for (auto& [pid, line] : left) {
        named += std::to_string(pid) + ": " + line + "\n";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(left.empty()) << "outlived her:\n" << named;
    EXPECT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace
