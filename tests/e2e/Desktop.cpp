/*
 * Runs X servers and programs as child processes and looks at the screen through a single Xlib
 * connection. StartServer launches a server and learns its display name; Connect puts that name in
 * the environment, where xdotool and each Program started later find it. Requests go out over that
 * connection, and XSync makes their effect visible to other clients before a helper returns.
 * Waiting is done by polling against a monotonic deadline, and the destructors kill and reap what
 * was started.
 */
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Monotonic, so setting the system clock cannot stretch or cut a wait. 12 s and 345678901 ns give
// 12345.
uint64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Windows come and go while the test looks at them: an error about a window that has just gone
// is no reason to end the test (Xlib's own handler would exit the process).
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Split because tv_nsec must stay below one billion: 1500 becomes 1 s and 500000000 ns. A signal
// may end the sleep early.
void SleepMs(int ms) {
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool Desktop::ToolsInstalled() { return OnPath("Xvfb") && OnPath("xdotool"); }

namespace {
// Starts an X server with these arguments (after the program's name and -displayfd) and returns
// its display name, empty when it did not come up; `*pid` is its process.
std::string StartServer(const std::vector<std::string>& arguments, const std::string& onDisplay, pid_t* pid) {
    int fds[2];
    // `*pid` is untouched here, so the -1 it starts with in Desktop tells the destructor there is
    // nothing to kill.
    if (pipe(fds) != 0) return std::string();
    *pid = fork();
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1), dup2(null, 2);
        // Set in the child alone: a nested server is a client of another display, while the test's
        // own environment stays as it was.
        if (!onDisplay.empty()) setenv("DISPLAY", onDisplay.c_str(), 1);
        // With -displayfd the server picks a free display itself and writes its number and a
        // newline to this descriptor once it is ready. The pipe has no close-on-exec flag, so it
        // survives execvp.
        std::vector<std::string> all = {arguments[0], "-displayfd", std::to_string(fds[1])};
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        // The pointers borrow from `all`, which must not change or go away before execvp.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when execvp failed. _exit skips the exit handlers and buffered output copied
        // from the test, and closes the pipe, which ends the parent's wait.
        _exit(127);
    }
    // While the parent held this end open, a server that died would give no end of file and the
    // loop below would run its full 30 seconds.
    close(fds[1]);
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    uint64_t until = NowMs() + 30000;
    while (NowMs() < until && number.find('\n') == std::string::npos) {
        // A timeout or an interrupted poll goes round again, so the deadline is looked at about
        // every 200 ms.
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, (size_t)n);
    }
    close(fds[0]);
    // Without the newline the number may be cut short, "1" of "12\n", so it does not count. The
    // process is left for the caller to end through `*pid`.
    if (number.find('\n') == std::string::npos) return std::string();
    number.erase(number.find('\n'));
    return ":" + number;
}
}  // namespace

Desktop::Desktop(int width, int height, const std::vector<std::string>& serverArguments)
    : width_(width), height_(height) {
    if (!ToolsInstalled()) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset keeps the server from resetting, and losing its root window's picture, when its
    // last client disconnects.
    std::vector<std::string> arguments = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    arguments.insert(arguments.end(), serverArguments.begin(), serverArguments.end());
    // server_ is set even when no display name comes back, so the destructor still ends that
    // process.
    displayName_ = StartServer(arguments, std::string(), &server_);
    if (displayName_.empty()) return;
    Connect();
}

bool Desktop::NestedInstalled() { return ToolsInstalled() && OnPath("Xephyr"); }

Desktop::Desktop(const std::vector<int>& monitorWidths, int height) : height_(height) {
    if (!NestedInstalled()) return;
    // Xvfb lays every screen at the origin; Xephyr puts its screens side by side, and with Xinerama
    // they make one X screen of several monitors.
    width_ = 0;
    // Widths of 800 and 600 need a host screen 1400 wide to hold both side by side.
    for (int w : monitorWidths) width_ += w;
    std::string host = StartServer({"Xvfb", "-screen", "0", std::to_string(width_) + "x" + std::to_string(height) + "x24",
                                    "-nolisten", "tcp", "-noreset"},
                                   std::string(), &host_);
    if (host.empty()) return;
    std::vector<std::string> arguments = {"Xephyr", "+xinerama", "-nolisten", "tcp", "-noreset"};
    for (int w : monitorWidths) {
        arguments.push_back("-screen");
        arguments.push_back(std::to_string(w) + "x" + std::to_string(height) + "x24");
    }
    displayName_ = StartServer(arguments, host, &server_);
    if (displayName_.empty()) return;
    Connect();
}

// Changes the environment of the whole test process, which is how children started afterwards
// reach this server. WAYLAND_DISPLAY goes so that a toolkit preferring Wayland does not open its
// window elsewhere.
void Desktop::Connect() {
    setenv("DISPLAY", displayName_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    display_ = XOpenDisplay(displayName_.c_str());
    XSetErrorHandler(&IgnoreXErrors);
    if (display_) {
        // The server's own figures replace the requested ones, since extra server arguments can
        // change the size of the X screen.
        width_ = DisplayWidth(display_, DefaultScreen(display_));
        height_ = DisplayHeight(display_, DefaultScreen(display_));
    }
}

// The connection closes before its server goes, and the nested server ends before the host it
// draws on. The check for a positive pid matters: kill with -1 would signal every process the user
// may signal.
Desktop::~Desktop() {
    if (display_) XCloseDisplay(display_);
    for (pid_t server : {server_, host_})
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
}

void Desktop::Sync() {
    if (display_) XSync(display_, False);
}

// Must stay the same formula as in PatternPixmap. (45, 10) gives 1 + 0, odd, so patternA_; (45,
// 45) gives 1 + 1, even, so patternB_.
uint32_t Desktop::RootPatternAt(int x, int y) const { return ((x / 40 + y / 40) % 2) ? patternA_ : patternB_; }

// Draws the pattern in client memory, then copies it to a pixmap on the server. The caller owns
// the pixmap.
unsigned long Desktop::PatternPixmap(int width, int height, uint32_t a, uint32_t b) {
    Window root = DefaultRootWindow(display_);
    int screen = DefaultScreen(display_);
    Pixmap pixmap = XCreatePixmap(display_, root, (unsigned)width, (unsigned)height,
                                  (unsigned)DefaultDepth(display_, screen));
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), (unsigned)DefaultDepth(display_, screen),
                                 ZPixmap, 0, nullptr, (unsigned)width, (unsigned)height, 32, 0);
    // The image is created without data because bytes_per_line is known only afterwards. It has to
    // come from malloc, as XDestroyImage frees it along with the image.
    image->data = (char*)malloc((size_t)image->bytes_per_line * (size_t)height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) XPutPixel(image, x, y, ((x / 40 + y / 40) % 2) ? a : b);
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, (unsigned)width, (unsigned)height);
    XFreeGC(display_, gc);
    XDestroyImage(image);
    return pixmap;
}

void Desktop::SetRootPattern(uint32_t a, uint32_t b) {
    patternA_ = a;
    patternB_ = b;
    Window root = DefaultRootWindow(display_);
    Pixmap pixmap = PatternPixmap(width_, height_, a, b);
    XSetWindowBackgroundPixmap(display_, root, pixmap);
    // A new background is not painted by itself; clearing the window does that. The pixmap can
    // then be freed, because the server keeps its contents for as long as the background uses
    // them.
    XClearWindow(display_, root);
    XFreePixmap(display_, pixmap);
    XSync(display_, False);
}

void Desktop::FillRoot(uint32_t colour) {
    Window root = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root, colour);
    XClearWindow(display_, root);
    XSync(display_, False);
}

unsigned long Desktop::CreateWindow(int x, int y, int width, int height, uint32_t colour, bool overrideRedirect) {
    XSetWindowAttributes a{};
    a.background_pixel = colour;
    a.background_pixmap = None;
    a.override_redirect = overrideRedirect ? True : False;
    // Just one background attribute may be named: with the pixmap None the server paints nothing
    // and the old screen contents stay visible. kNoBackground has its top byte set, so it cannot
    // collide with a 0x00RRGGBB colour.
    unsigned long mask = CWOverrideRedirect | (colour == kNoBackground ? CWBackPixmap : CWBackPixel);
    Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, (unsigned)width, (unsigned)height, 0,
                             CopyFromParent, InputOutput, CopyFromParent, mask, &a);
    XMapRaised(display_, w);
    XSync(display_, False);
    // Shown once the server says it is viewable.
    for (int i = 0; i < 250; ++i) {
        // A window manager may do the mapping later, so XSync alone is no proof. After 250 tries
        // of 20 ms, about 5 seconds, the window is returned even if it is not viewable.
        XWindowAttributes wa;
        if (XGetWindowAttributes(display_, w, &wa) && wa.map_state == IsViewable) break;
        SleepMs(20);
    }
    return w;
}

void Desktop::DestroyWindow(unsigned long window) {
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

void Desktop::SetScreenshot(unsigned long window, int width, int height, uint32_t a, uint32_t b) {
    Pixmap pixmap = PatternPixmap(width, height, a, b);
    Atom property = XInternAtom(display_, "_SCREENSAVER_SCREENSHOT", False);
    // The property holds just the pixmap's ID, so the pixmap is not freed here; it lives until the
    // connection closes. Xlib takes format 32 data as longs, which is what a Pixmap is.
    XChangeProperty(display_, window, property, XA_PIXMAP, 32, PropModeReplace, (unsigned char*)&pixmap, 1);
    XSync(display_, False);
}

// The grab outlasts the call, until the connection closes or the server releases it. It is refused
// if another client holds the pointer or `window` is not viewable.
bool Desktop::GrabPointer(unsigned long window) {
    int grabbed = XGrabPointer(display_, window, False, PointerMotionMask | ButtonPressMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime);
    XSync(display_, False);
    return grabbed == GrabSuccess;
}

void Desktop::MovePointerAndFocus(unsigned long window, int x, int y) {
    // With no source window the move is unconditional, and x and y count from the root's corner.
    // Focus sends it on with its XSync.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    Focus(window);
}

void Desktop::Focus(unsigned long window) {
    // The server refuses the focus to a window that is not viewable; IgnoreXErrors swallows that
    // error and the focus stays where it was.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void Desktop::WatchKeys(unsigned long window) {
    // Replaces whatever events this client had selected on the window before.
    XSelectInput(display_, window, KeyPressMask);
    XSync(display_, False);
}

// XSync first brings in events still on their way. Counting removes them from the queue, so the
// next call starts again from zero.
int Desktop::KeysReceived(unsigned long window) {
    XSync(display_, False);
    int n = 0;
    XEvent e;
    while (XCheckWindowEvent(display_, window, KeyPressMask, &e)) ++n;
    return n;
}

ScreenPicture Desktop::Capture() {
    ScreenPicture picture;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, (unsigned)width_, (unsigned)height_,
                              AllPlanes, ZPixmap);
    // A failed capture gives a picture of size 0 without pixels; check that before calling At.
    if (!image) return picture;
    picture.width = width_;
    picture.height = height_;
    picture.pixels.resize((size_t)width_ * height_);
    // The mask drops the unused top byte, so pixels compare directly with 0x00RRGGBB colours.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) picture.pixels[(size_t)y * width_ + x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return picture;
}

bool Desktop::FindWindow(WindowGeometry* found) { return SaverWindows(found) > 0; }

// Looks at the root's direct children alone and matches the instance name, the first half of
// WM_CLASS. `found` is left untouched when nothing matches.
int Desktop::SaverWindows(WindowGeometry* found) {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    int n = 0;
    // XQueryTree lists windows from bottom to top, so counting down meets the topmost first. With
    // a count of 3 it visits 2, 1, 0; with 0 it does not start.
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes a;
        // A window may have gone since the list was made; the call then fails and the window is
        // passed over.
        if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
        XClassHint hint{};
        if (!XGetClassHint(display_, children[i], &hint)) continue;
        bool ok = hint.res_name && strcmp(hint.res_name, "chibisaver") == 0;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (ok && found && n == 0) *found = {children[i], a.x, a.y, a.width, a.height};
        n += ok;
    }
    if (children) XFree(children);
    return n;
}

// Looks at least once, even when `seconds` is 0.
bool Desktop::WaitForWindow(WindowGeometry* found, double seconds) {
    uint64_t until = NowMs() + (uint64_t)(seconds * 1000);
    do {
        if (FindWindow(found)) return true;
        SleepMs(20);
    } while (NowMs() < until);
    return false;
}

bool Desktop::Xdotool(const std::string& arguments) {
    // The shell splits this line, so arguments with spaces or special characters need their own
    // quoting.
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

Program::Program(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    pid_ = fork();
    if (pid_ == 0) {
        // Never outlive the test, and keep CTest's output pipe to the test alone.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::string log = std::string(getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "/tmp") + "/program.log";
        // Appending lets successive programs share one log. The path comes from the test's own
        // environment, as `environment` is applied further down.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) dup2(out, 1), dup2(out, 2);
        // Only the standard streams, as a daemon hands over: what this test holds open is not the
        // program's.
        close_range(3, ~0u, 0);
        for (auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // In a sanitizer build, the display and audio libraries' threads still running at exit can
        // crash the leak checker's tracer; leaks are checked by the in-process tests instead.
        const char* asan = getenv("ASAN_OPTIONS");
        // Comes after `environment` so that options given there are kept, and goes last in the
        // list because a later option overrides an earlier one.
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a path. If it fails, the test
        // sees exit code 127.
        execv(argv[0], argv.data());
        _exit(127);
    }
}

Program::~Program() {
    // Once Running has reaped the process its pid may belong to another one, so neither this nor
    // Signal touches it after that.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Program::Signal(int signal) {
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

// Also the place where the end is recorded: waitpid hands out the status once, so ended_ and code_
// keep it for later calls.
bool Program::Running() {
    if (ended_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        // Death by a signal is reported as a shell does it: SIGKILL, 9, gives 137.
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return !ended_;
}

bool Program::WaitForExit(double seconds, int* code) {
    uint64_t until = NowMs() + (uint64_t)(seconds * 1000);
    while (Running() && NowMs() < until) SleepMs(20);
    // Asks once more after the loop, so an end during the last sleep still counts. On a timeout
    // `code` is left alone.
    if (Running()) return false;
    if (code) *code = code_;
    return true;
}

std::string SaverBinary() {
    const char* bin = getenv("CHIBI_BIN");
    return std::string(bin ? bin : ".") + "/chibisaver";
}

std::string SettingsPath() {
    std::string dir = std::string(getenv("XDG_CONFIG_HOME")) + "/chibisaver";
    // Makes just the last level, so XDG_CONFIG_HOME must name an existing directory. An error
    // because it is already there does not matter.
    mkdir(dir.c_str(), 0700);
    return dir + "/chibisaver.INI";
}

// Binary mode keeps the \r\n line ends as stored. A file that cannot be opened reads as empty
// text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the old contents. The temporary stream closes at the end of the statement, so a program
// started next reads the full text.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<int> ProcessesOf(const std::string& path) {
    std::set<int> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        int pid = atoi(e->d_name);
        // Names that are not numbers, such as "self", come out of atoi as 0.
        if (pid <= 0) continue;
        char target[PATH_MAX];
        ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), target, sizeof target - 1);
        // readlink adds no terminator, hence the length, and fails for a process that has gone or
        // may not be inspected. The link holds the resolved absolute path, so `path` must be in
        // that form to match.
        if (n > 0 && std::string(target, (size_t)n) == path) found.insert(pid);
    }
    closedir(proc);
    return found;
}
