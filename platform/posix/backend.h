// The back ends of the Linux Win32 subset: what a display (or its headless stand-in) provides to
// the USER and GDI layers.
#pragma once
#include "win32/base.h"
#include "surface.h"

#include <memory>
#include <string>
#include <vector>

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

    // Notifications from USER and GDI.
    virtual void PointerMoved(int x, int y) { (void)x, (void)y; }
    virtual void PointerVisible(bool visible) { (void)visible; }
    virtual void WindowShown(HWND window, const RECT& rect) { (void)window, (void)rect; }
    virtual void WindowDestroyed(HWND window) { (void)window; }
    // The screen's pixels inside `rects` changed since the last present (screen coordinates,
    // within the screen, none overlapping another): show them.
    virtual void Present(const std::vector<RECT>& rects) { (void)rects; }

    // Sound: PlaySoundA with a file to play or, with no file, the stop request.
    virtual BOOL PlaySound(const std::string& path, DWORD flags);
    virtual BOOL StopSound();
};

// The back end of the process, made on first use: the one installed, else the desktop back end.
// Without a display the process ends with a message on stderr.
Backend& CurrentBackend();
bool HaveBackend();
void InstallBackend(std::unique_ptr<Backend> backend);
// The desktop back end (SDL2 on a display); null when there is no display.
std::unique_ptr<Backend> CreateDesktopBackend(std::string* whyNot);
