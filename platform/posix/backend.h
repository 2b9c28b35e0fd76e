// The back ends of the Linux Win32 subset: what a display (or its headless stand-in) provides to
// the USER and GDI layers.
#pragma once
#include "win32/base.h"
#include "surface.h"

#include <memory>
#include <string>
#include <vector>

struct DialogTemplate;
struct DialogBaseUnits;

// What shows the dialogs of DialogBoxParamA. USER makes the dialog's records from its template and
// sends WM_INITDIALOG; the presenter places, shows and runs it.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Readies the display the dialog shows on and gives its screen's size; false, with a reason,
    // when nothing can be shown there.
    virtual bool Screen(int* width, int* height, std::string* whyNot) = 0;
    // The dialog base units of a template font: the average width of the Latin letters and the
    // line height, in pixels.
    virtual DialogBaseUnits BaseUnits(const char* font, int points) = 0;
    // Shows the dialog, its focus on `focus`, and runs it until it ends. False, with a reason,
    // when it cannot be shown.
    virtual bool Run(HWND dialog, const DialogTemplate& t, HWND focus, std::string* whyNot) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The screen's pixels. Before the saver's window is shown they hold the desktop.
    virtual SurfaceView Screen() = 0;
    // Milliseconds of the clock that timers run on.
    virtual uint64_t NowMs() = 0;
    // Waits until `deadline` (when hasDeadline) or until input arrives; input is delivered through
    // the Posix*Input functions of user_input.h. Returns false when nothing can ever arrive.
    virtual bool Wait(bool hasDeadline, uint64_t deadline) = 0;
    // Delivers the input that has already arrived, without waiting and without moving the clock.
    // USER calls it on every pass of its loop, so input is read even when every pass finds a paint
    // or a due timer (a tick that takes the whole period).
    virtual void Poll() {}
    // The calendar time, seconds.
    virtual int64_t CalendarTime();
    // Mixed into every seed of the run-time library's generator: 0, so that a seed means what it
    // means on Windows, unless the back end shows one of several scenes that start together.
    virtual uint32_t SceneSalt() { return 0; }

    // Notifications from USER and GDI.
    virtual void PointerMoved(int x, int y) { (void)x, (void)y; }
    virtual void PointerVisible(bool visible) { (void)visible; }
    virtual void WindowShown(HWND window, const RECT& rect) { (void)window, (void)rect; }
    virtual void WindowDestroyed(HWND window) { (void)window; }
    // The screen's pixels changed inside `rects` (screen pixels; they may overlap): show them.
    // A back end pushes only these rectangles to the display.
    virtual void Present(const std::vector<RECT>& rects) { (void)rects; }
    // GDI is about to draw into the screen's pixels: a back end whose display may still be reading
    // what was last presented from them returns once it is done.
    virtual void ScreenWillChange() {}
    // Where the pointer is on the display right now, in screen pixels. False where the display
    // cannot tell; USER then keeps to the last position that input brought.
    virtual bool LivePointer(POINT* at) {
        (void)at;
        return false;
    }

    // Sound: PlaySoundA with a file to play or, with no file, the stop request.
    virtual BOOL PlaySound(const std::string& path, DWORD flags);
    virtual BOOL StopSound();

    // The dialogs on this back end's display: by default the desktop toolkit's (DesktopDialogs).
    virtual DialogPresenter& Dialogs();
};

// The back end of the process, made on first use: the one installed, else the desktop back end.
// Without a display, or in a program without the desktop back ends, the process ends with a
// message on stderr.
Backend& CurrentBackend();
bool HaveBackend();
// The presenter of the process's dialogs: the installed back end's, else the desktop's, which
// shows a dialog without opening the saver's screen.
DialogPresenter& CurrentDialogs();
// Makes `backend` the process's back end on a platform made afresh (state.h): what the earlier
// back end's windows, objects and handles were is gone. With none, the desktop back end is made
// on first use, as in a new process.
void InstallBackend(std::unique_ptr<Backend> backend);
// The desktop back end (SDL2 on a display); null when there is no display.
std::unique_ptr<Backend> CreateDesktopBackend(std::string* whyNot);
// The desktop back ends live in a library of their own, so that the programs that never show
// anything (the tools, the recorder) link the headless back end only. The programs that show
// the saver link the desktop library, which registers its factory here before main.
using DesktopBackendFactory = std::unique_ptr<Backend> (*)(std::string* whyNot);
void RegisterDesktopBackend(DesktopBackendFactory factory, DialogPresenter& dialogs);
// The desktop's dialog presenter, as registered; null in a program without the desktop back ends.
DialogPresenter* DesktopDialogs();
// The desktop's dialogs, shown with GTK (backend/gtk/gtk_dialog.cpp).
DialogPresenter& GtkDialogPresenter();
