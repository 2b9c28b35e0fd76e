/*
 * Runs the program on an in-memory screen and a virtual clock that moves only when Wait is called.
 * Wait jumps the clock to the caller's deadline or the next action queued through At, whichever
 * comes first, then runs the actions that are due. Sounds, presents, pointer visibility and the
 * shown window are merely recorded, and the functions of namespace headless read them back from
 * the current back end.
 */
#include "../../headless.h"

#include "../../backend.h"
#include "../../headless_dialog.h"
#include "../../gdi_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(int width, int height, int64_t calendar) : calendarBase_(calendar) {
        screen_.Resize(width, height, 0);
    }

    SurfaceView Screen() override { return screen_.view; }
    uint64_t NowMs() override { return now_; }
    // Whole seconds only: with the calendar set to 1000 at clock 2500, a clock of 4400 gives 1001.
    int64_t CalendarTime() override { return calendarBase_ + (int64_t)((now_ - calendarSetAt_) / 1000); }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
        uint64_t target = 0;
        bool have = false;
        if (hasDeadline) target = deadline, have = true;
        if (!actions_.empty()) {
            uint64_t next = actions_.begin()->first;
            if (!have || next < target) target = next;
            have = true;
        }
        // With neither a deadline nor an action, nothing could move the clock, so the caller is
        // told instead of waiting forever.
        if (!have) return false;
        // A target already past leaves the clock alone. At 100, with deadline 500 and an action at
        // 300, it stops at 300, short of the deadline.
        if (target > now_) now_ = target;
        while (!actions_.empty() && actions_.begin()->first <= now_) {
            // Taken out of the map before it runs, so the action may itself queue others; one
            // already due runs in this same loop.
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
        return true;
    }

    void PointerVisible(bool visible) override { pointerVisible_ = visible; }
    void WindowShown(HWND window, const RECT&) override { shown_ = window; }
    void WindowDestroyed(HWND window) override {
        if (shown_ == window) shown_ = nullptr;
    }
    void Present(const std::vector<RECT>&) override { ++presents_; }
    DialogPresenter& Dialogs() override { return headless::Dialogs(); }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        struct stat st;
        bool exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        sounds_.push_back({now_, path, flags, exists});
        // Stays set until the next PlaySound or StopSound, as no sound's length is tracked.
        playing_ = exists && (flags & 0x0001 /* async */);
        return exists ? TRUE : FALSE;
    }
    BOOL StopSound() override {
        sounds_.push_back({now_, std::string(), 0, false});
        playing_ = false;
        return TRUE;
    }

    void SetCalendar(int64_t seconds) {
        calendarBase_ = seconds;
        calendarSetAt_ = now_;
    }

    OwnedSurface screen_;
    uint64_t now_ = 0;
    int64_t calendarBase_ = 0;
    uint64_t calendarSetAt_ = 0;
    std::multimap<uint64_t, std::function<void()>> actions_;
    std::vector<headless::SoundEvent> sounds_;
    bool playing_ = false;
    bool pointerVisible_ = true;
    int presents_ = 0;
    HWND shown_ = nullptr;
};

HeadlessBackend* Instance() {
    // Null also when the current back end is of another type; Require then installs a headless
    // one.
    return HaveBackend() ? dynamic_cast<HeadlessBackend*>(&CurrentBackend()) : nullptr;
}

HeadlessBackend& Require() {
    HeadlessBackend* b = Instance();
    if (!b) {
        headless::Install(1024, 768);
        b = Instance();
    }
    return *b;
}

}  // namespace

namespace headless {

void Install(int width, int height, int64_t calendarTime) {
    InstallBackend(std::make_unique<HeadlessBackend>(width, height, calendarTime));
}


SurfaceView Screen() {
    // Whoever asks may write the pixels: what GDI knew of them no longer holds.
    HeadlessBackend& backend = Require();
    GdiForgetScreen();
    return backend.Screen();
}
uint64_t Now() { return Require().now_; }
void SetCalendarTime(int64_t seconds) { Require().SetCalendar(seconds); }
// The time is absolute on the virtual clock; one already past runs at the next Wait.
void At(uint64_t atMs, std::function<void()> action) { Require().actions_.emplace(atMs, std::move(action)); }
const std::vector<SoundEvent>& Sounds() { return Require().sounds_; }
bool SoundPlaying() { return Require().playing_; }
bool PointerVisible() { return Require().pointerVisible_; }
int Presents() { return Require().presents_; }
HWND ShownWindow() { return Require().shown_; }

}  // namespace headless
