/*
 * Puts a topmost popup over the primary screen and turns user input into a request to close.
 * WindowProc sends keys and button presses to the close rule, and pointer moves and deactivation
 * to the distance rule, then mostly passes the message on to CWnd. The distance rule needs one
 * call to record the starting position before a later one can close anything. PostNcDestroy
 * deletes the object, so it must be created with new.
 */
#include "SaverWindowBase.h"

#include "../res/resource.h"

int firstCursorPosTaken = 0;
POINT firstCursorPos;

BEGIN_MESSAGE_MAP(SaverWindowBase, CWnd)
END_MESSAGE_MAP()

SaverWindowBase::~SaverWindowBase() = default;

void SaverWindowBase::CreateFullScreen() {
    HICON icon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_CHIBI));
    HCURSOR cursor = LoadCursorA(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDC_TRANSPARENT_CURSOR));
    LPCSTR windowClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS, cursor, nullptr, icon);
    CreateEx(WS_EX_TOPMOST, windowClass, "", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr);
}

void SaverWindowBase::ApplyCloseRule() {
    // Posting lets the message being handled finish before the window starts to close.
    if (PlaySoundA(nullptr, nullptr, 0) == 1) PostMessage(WM_CLOSE, 0, 0);
}

void SaverWindowBase::ApplyPointerDistanceRule() {
    if (firstCursorPosTaken == 0) {
        GetCursorPos(&firstCursorPos);
        firstCursorPosTaken = 1;
        return;
    }
    POINT c;
    GetCursorPos(&c);
    int dx = c.x - firstCursorPos.x;
    int dy = c.y - firstCursorPos.y;
    // A move of (2, 1) gives 3 and is ignored; (2, -2) gives 4 and closes.
    int d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    if (d > 3) ApplyCloseRule();
}

void SaverWindowBase::NudgePointer() {
    POINT p;
    GetCursorPos(&p);
    p.x += 1;
    p.y += 1;
    SetCursorPos(p.x, p.y);
    POINT q;
    GetCursorPos(&q);
    // Only where the first move failed on both axes (the bottom-right corner) does the pointer
    // go left instead of right.
    if (q.x != p.x && q.y != p.y) p.x -= 2;
    // p.y is already one below the start, so from (100, 100) the pointer ends at (101, 99).
    p.y -= 2;
    SetCursorPos(p.x, p.y);
}

LRESULT SaverWindowBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        if (wParam == 0) ApplyPointerDistanceRule();
        break;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        break;
    case WM_NCACTIVATE:
        // Returning 0 here refuses the change to an inactive look.
        if (wParam == 0) return 0;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        ApplyCloseRule();
        break;
    case WM_SYSCOMMAND:
        // No second saver, and no close that comes as a system command.
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        NudgePointer();
        ApplyCloseRule();
        break;
    case WM_MOUSEMOVE:
        ApplyPointerDistanceRule();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void SaverWindowBase::PostNcDestroy() { delete this; }
