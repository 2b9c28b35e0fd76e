// The desktop back end on a Wayland compositor, without SDL's window and without OpenGL: one
// full-screen surface per output (wayland_surface.cpp) shows the saver's screen, which starts as
// the desktop's picture (wayland_display.cpp). Keys come through xkbcommon, the pointer's motion
// and buttons from the seat; the pointer is hidden over the saver. SDL plays the sound.
#include "wayland_backend.h"

#include "../../user_input.h"
#include "../../win32/mm.h"
#include "../../win32/user.h"
#include "../sdl/sdl_sound.h"
#include "wayland_display.h"
#include "wayland_surface.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <set>

namespace {
int VirtualKey(xkb_keysym_t k) {
    if (k >= XKB_KEY_a && k <= XKB_KEY_z) return 'A' + (int)(k - XKB_KEY_a);
    if (k >= XKB_KEY_A && k <= XKB_KEY_Z) return 'A' + (int)(k - XKB_KEY_A);
    if (k >= XKB_KEY_0 && k <= XKB_KEY_9) return '0' + (int)(k - XKB_KEY_0);
    if (k >= XKB_KEY_F1 && k <= XKB_KEY_F12) return VK_F1 + (int)(k - XKB_KEY_F1);
    switch (k) {
    case XKB_KEY_BackSpace: return VK_BACK;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return VK_TAB;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return VK_RETURN;
    case XKB_KEY_Escape: return VK_ESCAPE;
    case XKB_KEY_space: return VK_SPACE;
    case XKB_KEY_Left: return VK_LEFT;
    case XKB_KEY_Right: return VK_RIGHT;
    case XKB_KEY_Up: return VK_UP;
    case XKB_KEY_Down: return VK_DOWN;
    case XKB_KEY_Prior: return VK_PRIOR;
    case XKB_KEY_Next: return VK_NEXT;
    case XKB_KEY_Home: return VK_HOME;
    case XKB_KEY_End: return VK_END;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: return VK_CONTROL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R: return VK_MENU;
    default: return 0xFF;  // a key without a virtual-key code of its own still is a key
    }
}

class WaylandBackend : public Backend {
public:
    explicit WaylandBackend(std::unique_ptr<WaylandDisplay> display) : display_(std::move(display)) {
        screen_.Resize(display_->ScreenWidth(), display_->ScreenHeight(), 0);
        // The desktop as it is now, before any surface of ours appears; black where none is given.
        display_->Snapshot(screen_.view);
        xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (display_->BindSeat(&seatListener, this)) {
            // The seat's capabilities: the keyboard and pointer exist before the saver shows.
            wl_display_roundtrip(display_->display());
        }
    }

    ~WaylandBackend() override {
        sound_.Stop();
        surfaces_.clear();
        if (keyboard_) wl_keyboard_destroy(keyboard_);
        if (pointer_) wl_pointer_destroy(pointer_);
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        if (xkb_) xkb_context_unref(xkb_);
    }

    SurfaceView Screen() override { return screen_.view; }
    uint64_t NowMs() override { return WaylandNowMs(); }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
        const uint64_t now = NowMs();
        int timeout = !hasDeadline ? -1 : deadline > now ? (int)std::min<uint64_t>(deadline - now, 0x7FFFFFFF) : 0;
        if (timeout > 0 && timeout <= kCoalesceMs && !surfaces_.empty()) {
            // A tick is due soon: what the compositor sends meanwhile (frame callbacks, released
            // buffers, input) is read when it comes. Waking for each would double the wakeups,
            // which are most of what a small scene costs; a key waits a few milliseconds at most.
            wl_display_flush(display_->display());
            poll(nullptr, 0, timeout);
            timeout = 0;
        }
        Dispatch(timeout);
        return true;
    }

    void Poll() override {
        // USER asks on every pass of its loop, several times a tick: one look at the connection
        // per millisecond finds the same input sooner than anyone could tell.
        const uint64_t now = NowMs();
        if (now == lastPoll_) return;
        lastPoll_ = now;
        Dispatch(0);
    }

    void PointerVisible(bool visible) override {
        pointerVisible_ = visible;
        HidePointer();
    }

    void WindowShown(HWND window, const RECT&) override {
        if (!surfaces_.empty()) return;
        shownFor_ = window;
        for (const WaylandOutput& o : display_->outputs())
            if (o.laid) surfaces_.push_back(std::make_unique<WaylandSurface>(*display_, o, screen_.view));
        FollowOutputs();
        // Shown on every output before the saver goes on, and the pointer's place known: where it
        // enters is the first position the saver sees, as the pointer's place is on X11.
        const uint64_t until = NowMs() + kShowTimeoutMs;
        auto shown = [&] {
            return std::all_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s->Shown(); });
        };
        while (!shown() && NowMs() < until) Dispatch((int)(until - NowMs()));
        const uint64_t entered = NowMs() + kEnterTimeoutMs;
        while (pointer_ && !pointerOn_ && NowMs() < entered) Dispatch((int)(entered - NowMs()));
        placeGuessed_ = !pointerOn_;
        shiftX_ = shiftY_ = 0;
    }

    void WindowDestroyed(HWND window) override {
        if (window != shownFor_) return;
        surfaces_.clear();
        pointerOn_ = keyboardOn_ = nullptr;
        placeGuessed_ = false;
        shownFor_ = nullptr;
        wl_display_flush(display_->display());
    }

    void Present(const std::vector<RECT>& rects) override {
        for (auto& s : surfaces_) s->Damage(rects);
        wl_display_flush(display_->display());
    }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        return sound_.Play(path, (flags & SND_ASYNC) != 0, (flags & SND_LOOP) != 0) ? TRUE : FALSE;
    }
    BOOL StopSound() override { return sound_.Stop() ? TRUE : FALSE; }

private:
    // How long the compositor has to show the saver's surfaces, and then to say where the pointer is.
    static constexpr uint64_t kShowTimeoutMs = 2000;
    static constexpr uint64_t kEnterTimeoutMs = 500;
    // The longest wait for a tick during which the compositor's messages wait too.
    static constexpr int kCoalesceMs = 16;

    // Outputs plugged in while she shows are covered as soon as they say their size; what showed
    // on an output that is gone goes with it.
    void FollowOutputs() {
        if (!shownFor_) return;
        for (auto s = surfaces_.begin(); s != surfaces_.end();) {
            if (display_->OutputNamed((*s)->outputName())) {
                ++s;
                continue;
            }
            if (pointerOn_ == s->get()) pointerOn_ = nullptr;
            if (keyboardOn_ == s->get()) keyboardOn_ = nullptr;
            s = surfaces_.erase(s);
        }
        uncovered_ = false;
        for (const WaylandOutput& o : display_->outputs()) {
            if (o.laid || std::any_of(surfaces_.begin(), surfaces_.end(),
                                      [&](const auto& s) { return s->outputName() == o.name; }))
                continue;
            // Once the compositor has placed it (xdg-output says where), a fullscreen surface goes
            // to that output; its size then is known.
            WaylandOutput sized = o;
            if ((o.logical || !display_->PlacesOutputs()) && WaylandSizeOutput(&sized))
                surfaces_.push_back(WaylandSurface::Cover(*display_, sized));
            else uncovered_ = true;  // that comes later
        }
    }

    void Dispatch(int timeoutMs) {
        if (!display_->Dispatch(timeoutMs)) {
            // The compositor is gone, or ended our connection: nothing is shown any more, and the
            // saver ends, as it does when the X server goes away.
            int error = wl_display_get_error(display_->display());
            fprintf(stderr, "chibisaver: the Wayland compositor closed the connection (%s)\n",
                    strerror(error ? error : EPIPE));
            exit(1);
        }
        if (display_->TakeOutputsChanged() || uncovered_) FollowOutputs();
        // The keyboard's focus moves between our own surfaces as they appear; only losing it to
        // another client counts.
        bool focused = keyboardOn_ != nullptr;
        if (focused != reportedFocus_) {
            reportedFocus_ = focused;
            PosixFocusInput(focused);
        }
        if (!closeSent_ && shownFor_)
            for (auto& s : surfaces_)
                if (s->CloseAsked()) {
                    // The compositor closes the saver (a user's kill binding): it ends as it does
                    // when its window goes.
                    closeSent_ = true;
                    PostMessageA(shownFor_, WM_CLOSE, 0, 0);
                    break;
                }
    }

    const WaylandSurface* SurfaceOf(wl_surface* surface) const {
        for (const auto& s : surfaces_)
            if (s->surface() == surface) return s.get();
        return nullptr;
    }

    void HidePointer() {
        if (pointer_ && pointerOn_ && !pointerVisible_) wl_pointer_set_cursor(pointer_, enterSerial_, nullptr, 0, 0);
    }

    // The compositor says where the pointer is in the surface's own pixels; the saver counts its
    // moves in device pixels, as on X11.
    void PointerAt(wl_fixed_t x, wl_fixed_t y) {
        if (!pointerOn_) return;
        const int scale = pointerOn_->scale();
        int at_x = (int)pointerOn_->area().left + (int)(wl_fixed_to_double(x) * scale);
        int at_y = (int)pointerOn_->area().top + (int)(wl_fixed_to_double(y) * scale);
        // Where the compositor told the pointer's place only after the saver showed (mutter may
        // send the entry with the pointer's next event, seconds later), the saver has taken it to
        // be where USER guessed: the late entry is no move, and later moves count from there.
        if (placeGuessed_) {
            POINT guess;
            GetCursorPos(&guess);
            shiftX_ = (int)guess.x - at_x, shiftY_ = (int)guess.y - at_y;
            placeGuessed_ = false;
        }
        PosixPointerInput(at_x + shiftX_, at_y + shiftY_);
    }

    // The seat.
    static void Capabilities(void* data, wl_seat* seat, uint32_t caps) {
        auto* b = static_cast<WaylandBackend*>(data);
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !b->keyboard_) {
            b->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(b->keyboard_, &keyboardListener, b);
        } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && b->keyboard_) {
            wl_keyboard_destroy(b->keyboard_);
            b->keyboard_ = nullptr;
            b->keyboardOn_ = nullptr;
        }
        if ((caps & WL_SEAT_CAPABILITY_POINTER) && !b->pointer_) {
            b->pointer_ = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(b->pointer_, &pointerListener, b);
        } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && b->pointer_) {
            wl_pointer_destroy(b->pointer_);
            b->pointer_ = nullptr;
            b->pointerOn_ = nullptr;
        }
    }
    static void SeatName(void*, wl_seat*, const char*) {}

    // The keyboard.
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* b = static_cast<WaylandBackend*>(data);
        void* map = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0
                        ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                        : MAP_FAILED;
        close(fd);
        if (map == MAP_FAILED) return;
        xkb_keymap* keymap = b->xkb_ ? xkb_keymap_new_from_buffer(b->xkb_, static_cast<const char*>(map),
                                                                  strnlen(static_cast<const char*>(map), size),
                                                                  XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                     : nullptr;
        munmap(map, size);
        if (!keymap) return;
        if (b->state_) xkb_state_unref(b->state_);
        if (b->keymap_) xkb_keymap_unref(b->keymap_);
        b->keymap_ = keymap;
        b->state_ = xkb_state_new(keymap);
    }
    static void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
        auto* b = static_cast<WaylandBackend*>(data);
        b->keyboardOn_ = b->SurfaceOf(surface);
        // Keys already held when the saver gets the keyboard are no key presses of the saver's.
        b->held_.clear();
        const uint32_t* key = static_cast<const uint32_t*>(keys->data);
        for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) b->held_.insert(key[i]);
    }
    static void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandBackend*>(data)->keyboardOn_ = nullptr;
    }
    static void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        auto* b = static_cast<WaylandBackend*>(data);
        const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
        auto held = b->held_.find(key);
        if (held != b->held_.end()) {
            if (!down) b->held_.erase(held);
            return;
        }
        // xkbcommon numbers keys as X does: the kernel's code plus eight.
        xkb_keysym_t sym = b->state_ ? xkb_state_key_get_one_sym(b->state_, key + 8) : XKB_KEY_NoSymbol;
        int vk = VirtualKey(sym);
        bool alt = (b->state_ && xkb_state_mod_name_is_active(b->state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) ||
                   vk == VK_MENU;
        PosixKeyInput(vk, down, alt && !(vk == VK_MENU && !down));
    }
    static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                          uint32_t group) {
        auto* b = static_cast<WaylandBackend*>(data);
        if (b->state_) xkb_state_update_mask(b->state_, depressed, latched, locked, 0, 0, group);
    }
    static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

    // The pointer.
    static void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        auto* b = static_cast<WaylandBackend*>(data);
        b->pointerOn_ = b->SurfaceOf(surface);
        b->enterSerial_ = serial;
        b->HidePointer();
        b->PointerAt(x, y);
    }
    static void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
        static_cast<WaylandBackend*>(data)->pointerOn_ = nullptr;
    }
    static void Motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandBackend*>(data)->PointerAt(x, y);
    }
    static void Button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        auto* b = static_cast<WaylandBackend*>(data);
        if (!b->pointerOn_) return;
        int which = button == BTN_LEFT ? 0 : button == BTN_RIGHT ? 1 : button == BTN_MIDDLE ? 2 : -1;
        if (which >= 0) PosixButtonInput(which, state == WL_POINTER_BUTTON_STATE_PRESSED);
    }
    static void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void Frame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, uint32_t) {}
    static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

    static const wl_seat_listener seatListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_pointer_listener pointerListener;
    static wl_pointer_listener MakePointerListener() {
        // The events up to the seat's version 5, which is the one bound; later ones never come.
        wl_pointer_listener l{};
        l.enter = PointerEnter;
        l.leave = PointerLeave;
        l.motion = Motion;
        l.button = Button;
        l.axis = Axis;
        l.frame = Frame;
        l.axis_source = AxisSource;
        l.axis_stop = AxisStop;
        l.axis_discrete = AxisDiscrete;
        return l;
    }

    std::unique_ptr<WaylandDisplay> display_;
    OwnedSurface screen_;
    std::vector<std::unique_ptr<WaylandSurface>> surfaces_;
    HWND shownFor_ = nullptr;
    bool uncovered_ = false;  // an output waits for its cover
    bool closeSent_ = false;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    const WaylandSurface* keyboardOn_ = nullptr;
    const WaylandSurface* pointerOn_ = nullptr;
    uint32_t enterSerial_ = 0;
    // No entry came while the saver showed: the pointer's place is USER's guess, and the shift
    // that takes the compositor's places onto it once the entry comes.
    bool placeGuessed_ = false;
    int shiftX_ = 0, shiftY_ = 0;
    bool reportedFocus_ = false;
    uint64_t lastPoll_ = 0;
    bool pointerVisible_ = true;
    std::set<uint32_t> held_;
    SdlSound sound_;
};

const wl_seat_listener WaylandBackend::seatListener = {Capabilities, SeatName};
const wl_keyboard_listener WaylandBackend::keyboardListener = {Keymap, KeyboardEnter, KeyboardLeave,
                                                                Key,    Modifiers,     RepeatInfo};
const wl_pointer_listener WaylandBackend::pointerListener = WaylandBackend::MakePointerListener();
}  // namespace

std::unique_ptr<Backend> CreateWaylandBackend(std::string* whyNot) {
    std::unique_ptr<WaylandDisplay> display = WaylandDisplay::Connect(whyNot);
    if (!display) return nullptr;
    try {
        return std::make_unique<WaylandBackend>(std::move(display));
    } catch (const std::bad_alloc&) {
        if (whyNot) *whyNot = "no memory for a screen the size of the Wayland compositor's outputs";
        return nullptr;
    }
}
