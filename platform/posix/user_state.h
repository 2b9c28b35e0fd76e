// What the Linux USER files share about the state of the window system: classes, windows, the
// queues, timers, the pointer and the clipboard, with the helpers that queue input.
#pragma once
#include "user_internal.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace posix_user {

struct ClassRec {
    WNDCLASSA wc{};
    std::string name;
};

struct TimerRec {
    HWND window;
    UINT_PTR id;
    UINT period;
    uint64_t due;
    TIMERPROC proc;
};

struct QueuedInput {
    MSG msg;
    bool send;  // activation changes are sent, not posted
};

struct UserState {
    std::vector<ClassRec> classes;
    std::map<HWND, std::unique_ptr<WindowRec>> windows;
    std::deque<MSG> posted;
    std::deque<QueuedInput> input;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<TimerRec> timers;
    POINT cursor{0, 0};
    bool cursorKnown = false;
    HCURSOR currentCursor = nullptr;
    HWND active = nullptr;
    HWND focus = nullptr;
    bool clipboardOpen = false;
    HWND clipboardOwner = nullptr;
    uint64_t lastClickTime = 0;
    UINT lastClickMessage = 0;
    POINT lastClickPos{-100, -100};
};

UserState& S();

// The pointer starts in the middle of the screen.
void EnsureCursor();
bool IsTopLevel(const WindowRec* w);
// The visible top-level window under a screen point, topmost first.
HWND TopLevelAt(POINT p);
// Takes a window's messages and timers out of the queue (the window is going).
void DropMessagesFor(HWND window);
// Queues an input message for `window`; activation changes are sent when their turn comes.
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool send = false);
// A screen point in the window's client coordinates, packed as a message parameter.
LPARAM ClientPoint(HWND window, POINT screen);
// A pointer move for the window under the pointer.
void QueuePointerMove();

}  // namespace posix_user
