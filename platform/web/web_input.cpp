// The page's input as the platform's: keys, pointer motion, buttons and touches, read through
// emscripten's html5.h callbacks while the module waits, queued, and handed to USER by the loop.
#include "web.h"

#include "platform/posix/user_input.h"
#include "platform/posix/win32/user.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <math.h>

#include <deque>

namespace {

struct Input {
    enum Kind { Pointer, Button, Key, End } kind;
    int a, b;  // pointer: x, y (screen pixels); button: button, down; key: virtual key, down
    bool alt;
};

struct InputState {
    std::deque<Input> queue;
    bool installed = false;
    bool wallpaper = false;
    double ratio = 1;
    // The browser tells where the pointer is only when it moves. Until the saver has seen one
    // position, USER keeps the screen's middle; the first position the page reports then stands
    // for that middle, and later ones are measured from it, so a first motion is no move at all.
    bool anchored = false;
    int offsetX = 0, offsetY = 0;
    bool seen = false;
    int lastX = 0, lastY = 0;  // the page's own pixels, before any offset
};

InputState& S() {
    static InputState state;
    return state;
}

void Queue(Input input) {
    S().queue.push_back(input);
    web::Wake();
}

void Pointer(double targetX, double targetY) {
    auto& s = S();
    s.seen = true;
    s.lastX = (int)lround(targetX * s.ratio);
    s.lastY = (int)lround(targetY * s.ratio);
    if (!s.wallpaper) Queue({Input::Pointer, s.lastX, s.lastY, false});
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* e, void*) {
    Pointer(e->targetX, e->targetY);
    return EM_FALSE;
}

EM_BOOL OnMouseButton(int type, const EmscriptenMouseEvent* e, void*) {
    Pointer(e->targetX, e->targetY);
    // The DOM's buttons are left, middle, right; the platform's left, right, middle.
    int button = e->button == 0 ? 0 : e->button == 2 ? 1 : e->button == 1 ? 2 : -1;
    if (button >= 0 && !S().wallpaper)
        Queue({Input::Button, button, type == EMSCRIPTEN_EVENT_MOUSEDOWN ? 1 : 0, false});
    return EM_FALSE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    // A touch is the pointer going there and a press of the left button.
    for (int i = 0; i < e->numTouches; ++i) {
        if (!e->touches[i].isChanged) continue;
        Pointer(e->touches[i].targetX, e->touches[i].targetY);
        if (!S().wallpaper) Queue({Input::Button, 0, type == EMSCRIPTEN_EVENT_TOUCHSTART ? 1 : 0, false});
        break;
    }
    return EM_FALSE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (e->repeat || S().wallpaper) return EM_FALSE;
    // The DOM's key codes are the platform's virtual keys for the letters, digits, function and
    // editing keys; a key without one still is a key.
    int vk = e->keyCode ? (int)e->keyCode : 0xFF;
    Queue({Input::Key, vk, type == EMSCRIPTEN_EVENT_KEYDOWN ? 1 : 0, e->altKey != 0});
    return EM_FALSE;
}

const char kScreen[] = "#chibi-screen";

// Where the page last saw the pointer (CSS pixels), before this run began.
EM_JS(int, chibi_web_page_pointer, (double* x, double* y), {
    const p = Module.chibiPage && Module.chibiPage.pointer;
    if (!p) return 0;
    HEAPF64[x >> 3] = p.x;
    HEAPF64[y >> 3] = p.y;
    return 1;
});

}  // namespace

// The page ends the saver's run (its screen changed size, and a run of the new size follows).
extern "C" EMSCRIPTEN_KEEPALIVE void chibi_web_end() { Queue({Input::End, 0, 0, false}); }

namespace web {

void InstallInput(bool wallpaper, double pixelRatio) {
    auto& s = S();
    s.wallpaper = wallpaper;
    s.ratio = pixelRatio > 0 ? pixelRatio : 1;
    if (s.installed) return;
    s.installed = true;
    double x, y;
    if (chibi_web_page_pointer(&x, &y)) {
        s.seen = true;
        s.lastX = (int)lround(x * s.ratio), s.lastY = (int)lround(y * s.ratio);
    }
    emscripten_set_mousemove_callback(kScreen, nullptr, EM_FALSE, OnMouseMove);
    emscripten_set_mousedown_callback(kScreen, nullptr, EM_FALSE, OnMouseButton);
    emscripten_set_mouseup_callback(kScreen, nullptr, EM_FALSE, OnMouseButton);
    emscripten_set_touchstart_callback(kScreen, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(kScreen, nullptr, EM_FALSE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
}

void RemoveInput() {
    auto& s = S();
    if (!s.installed) return;
    s.installed = false;
    emscripten_html5_remove_all_event_listeners();
    s.queue.clear();
}

bool KnownPointer(int* x, int* y) {
    auto& s = S();
    if (!s.seen) return false;
    *x = s.lastX, *y = s.lastY;
    s.anchored = true;
    return true;
}

bool DeliverInput() {
    auto& s = S();
    bool any = !s.queue.empty();
    while (!s.queue.empty()) {
        Input in = s.queue.front();
        s.queue.pop_front();
        switch (in.kind) {
        case Input::Pointer:
            if (!s.anchored) {
                POINT at;
                GetCursorPos(&at);
                s.offsetX = at.x - in.a, s.offsetY = at.y - in.b;
                s.anchored = true;
            }
            PosixPointerInput(in.a + s.offsetX, in.b + s.offsetY);
            break;
        case Input::Button:
            PosixButtonInput(in.a, in.b != 0);
            break;
        case Input::Key:
            PosixKeyInput(in.a, in.b != 0, in.alt && !(in.a == VK_MENU && !in.b));
            break;
        case Input::End:
            // The close a window is asked for; the saver's window ends on it.
            if (HWND window = PosixInputWindow()) PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        }
    }
    return any;
}

}  // namespace web
