// Dialogs on Linux: dialog boxes built from the templates in res/, the dialog manager's handling of
// keys and the modal loop. The back end's dialog presenter shows the dialog: the desktop's
// toolkit, or on the headless back end the USER message loop, driven by scripted gestures.
#include "user_dialog.h"

#include "backend.h"
#include "state.h"
#include "user_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

// Builds a modal dialog from a compiled-in template, runs it and hands back its result.
// DialogBoxParamA turns the template into window records, sends WM_INITDIALOG and gives the dialog
// to the presenter; EndDialog only marks the record, and the result is read from it before the
// window is destroyed. Keys become WM_COMMAND messages, focus moves, clicks or scrolls. Sending a
// message can run code that destroys the window, so the record is looked up again from its handle
// after such calls. The one piece of state kept here is the handle of the running dialog.
struct DialogState {
    HWND modal = nullptr;
};

namespace {

DialogState& D() { return Platform().dialog.Get(); }

// The templates in one language, from the one source both builds use.
std::vector<DialogTemplate> BuildTemplates(bool japanese) {
    std::vector<DialogTemplate> templates;
// The .def file expands into push_back statements, and a control joins the template added last, so
// each DIALOG_TEMPLATE line must come before its controls.
#define DIALOG_TEMPLATE(id, x, y, width, height, style, caption, font, points) \
    templates.push_back({id, x, y, width, height, (DWORD)(style), caption, font, points, {}});
#define DIALOG_CONTROL(className, style, id, text, x, y, width, height) \
    templates.back().controls.push_back({className, (DWORD)(style), id, text, x, y, width, height});
#define DIALOG_TEXT(inJapanese, inEnglish) (japanese ? (inJapanese) : (inEnglish))
#include "res/dialog103.def"
#undef DIALOG_TEMPLATE
#undef DIALOG_CONTROL
#undef DIALOG_TEXT
    return templates;
}

// The dialog procedure sees each message first. A nonzero answer means it handled the message, and
// only then are the defaults below skipped.
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    if (w->dialogProc) {
        INT_PTR result = w->dialogProc(window, message, wParam, lParam);
        // This answer goes back unchanged, zero included, because DialogBoxParamA decides the
        // first focus by it.
        if (message == WM_INITDIALOG) return result;
        if (result) return 0;
        // The dialog procedure may have destroyed the window, which leaves the old pointer
        // dangling.
        w = PosixWindow(window);
        if (!w) return 0;
    }
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // The close box and Alt+F4 mean Cancel.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(window, IDCANCEL));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
    WindowRec* d = PosixWindow(dialog);
    if (!d || d->children.empty()) return nullptr;
    auto& c = d->children;
    int n = (int)c.size();
    int start = (int)(std::find(c.begin(), c.end(), from) - c.begin());
    // When `from` is not a child (the dialog itself has the focus), the search starts just outside
    // the list: forwards, n - 1 plus one step wraps to child 0; backwards, 0 minus one step wraps
    // to child n - 1.
    if (start >= n) start = backwards ? 0 : n - 1;
    // Running to n inclusive comes back to the starting control, so a lone tab stop finds itself.
    for (int step = 1; step <= n; ++step) {
        // The second + n is needed because % keeps the sign in C++: with n = 5, start = 1 and
        // three steps back, -2 % 5 is -2, and adding 5 gives index 3.
        int i = ((start + (backwards ? -step : step)) % n + n) % n;
        WindowRec* w = PosixWindow(c[i]);
        if (w && (w->style & WS_TABSTOP) && w->enabled) return c[i];
    }
    return nullptr;
}

void EndModalLoopOnQuit(HWND dialog, int code) {
    // A quit request ends the dialog and goes on to the outer loop.
    PostQuitMessage(code);
    // A dialog that has already ended keeps the result EndDialog gave it; otherwise the quit ends
    // it with 0.
    if (WindowRec* w = PosixWindow(dialog); w && !w->dialogEnded) {
        w->dialogEnded = true;
        w->dialogResult = 0;
    }
}

}  // namespace

HWND PosixModalDialog() { return D().modal; }

void PosixRunDialogInMessageLoop(HWND dialog, HWND focus) {
    ShowWindow(dialog, SW_SHOW);
    if (focus) SetFocus(focus);
    for (;;) {
        WindowRec* w = PosixWindow(dialog);
        // Tested before waiting for a message, since the last one dispatched may have ended or
        // destroyed the dialog and no other need follow.
        if (!w || w->dialogEnded) return;
        MSG msg;
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            EndModalLoopOnQuit(dialog, (int)msg.wParam);
            return;
        }
        bool mine = msg.hwnd == dialog || IsChild(dialog, msg.hwnd);
        bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYUP;
        if (mine && key && PosixDialogKey(dialog, msg.hwnd, msg.message, (int)msg.wParam)) continue;
        DispatchMessageA(&msg);
    }
}

bool PosixUserSpeaksJapanese() {
    // The locale's category of messages, as the C library finds it: the first of LC_ALL,
    // LC_MESSAGES and LANG that is set and not empty.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        // The first variable set decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives English.
        if (value && *value) return strncmp(value, "ja", 2) == 0;
    }
    return false;
}

const DialogTemplate* PosixFindDialogTemplate(int id) {
    // Both tables are built on the first call and never freed, so a returned pointer stays valid
    // while a dialog runs. The language is chosen anew on each call.
    static const auto* japanese = new std::vector<DialogTemplate>(BuildTemplates(true));
    static const auto* english = new std::vector<DialogTemplate>(BuildTemplates(false));
    for (auto& t : PosixUserSpeaksJapanese() ? *japanese : *english)
        if (t.id == id) return &t;
    return nullptr;
}

RECT PosixDialogUnitsToPixels(const DialogBaseUnits& u, int x, int y, int width, int height) {
    // Rounds to the nearest pixel, halves away from zero: with base 6 and per 4, 7 units are 10.5
    // pixels and give 11, and -7 gives -11.
    auto scale = [](int v, int base, int per) { return (v * base + (v >= 0 ? per / 2 : -per / 2)) / per; };
    RECT r;
    r.left = scale(x, u.x, 4);
    r.top = scale(y, u.y, 8);
    // The far edge is scaled, not the width, so that neighbours meet without a gap or overlap:
    // with base 6, a control at x = 1 of width 1 ends at pixel 3, where one at x = 2 begins.
    r.right = scale(x + width, u.x, 4);
    r.bottom = scale(y + height, u.y, 8);
    return r;
}

DialogBaseUnits PosixDialogBaseUnits(const char* font, int points) { return CurrentDialogs().BaseUnits(font, points); }

bool PosixDialogKey(HWND dialog, HWND target, UINT message, int vk) {
    WindowRec* d = PosixWindow(dialog);
    if (!d) return false;
    ControlKind kind = PosixControlKind(target);
    bool onBar = target != dialog && kind == ControlKind::ScrollBar;
    if (message == WM_KEYUP) {
        // A bar ends its scroll when the key that scrolled it is let go.
        bool scrolls = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR ||
                       vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
        if (onBar && scrolls) PosixDialogScroll(target, SB_ENDSCROLL, 0);
        return onBar && scrolls;
    }
    switch (vk) {
    case VK_ESCAPE:
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDCANCEL));
        return true;
    case VK_RETURN: {
        // Return presses the focused push button, else the template's default button, else IDOK
        // when there is none.
        int id = d->defaultButton ? d->defaultButton : IDOK;
        if (target != dialog && kind == ControlKind::PushButton) id = GetDlgCtrlID(target);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM((WORD)id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
        return true;
    }
    case VK_TAB:
        if (HWND next = NextTabStop(dialog, target, (GetKeyState(VK_SHIFT) & 0x8000) != 0)) SetFocus(next);
        return true;
    case VK_SPACE:
        if (target != dialog && PosixControlTakesFocus(target)) PosixDialogClick(target);
        return target != dialog && PosixControlTakesFocus(target);
    default:
        break;
    }
    if (onBar) {
        // -1 stands for a key that does not scroll; 0 will not do, as SB_LINELEFT is 0.
        int code = -1;
        switch (vk) {
        case VK_LEFT:
        case VK_UP: code = SB_LINELEFT; break;
        case VK_RIGHT:
        case VK_DOWN: code = SB_LINERIGHT; break;
        case VK_PRIOR: code = SB_PAGELEFT; break;
        case VK_NEXT: code = SB_PAGERIGHT; break;
        case VK_HOME: code = SB_LEFT; break;
        case VK_END: code = SB_RIGHT; break;
        default: break;
        }
        if (code >= 0) PosixDialogScroll(target, code, 0);
        return code >= 0;
    }
    if (kind == ControlKind::RadioButton && (vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN)) {
        // The arrows move the selection within the group.
        std::vector<HWND> group = PosixRadioGroup(target);
        auto at = std::find(group.begin(), group.end(), target);
        if (at == group.end() || group.size() < 2) return true;
        int n = (int)group.size(), i = (int)(at - group.begin());
        // Adding n - 1 steps back without going negative: in a group of three, Left from 0 gives
        // 2, and Right from 2 gives 0.
        i = (i + ((vk == VK_LEFT || vk == VK_UP) ? n - 1 : 1)) % n;
        PosixDialogClick(group[i]);
        return true;
    }
    return false;
}

namespace {

// As the saver does without a display: there is nothing to show, and whoever started the
// program (a menu entry, a script) learns it from the exit code.
[[noreturn]] void CannotShowDialog(const std::string& why) {
    fprintf(stderr, "chibisaver: cannot show the dialog: %s\n", why.c_str());
    exit(1);
}

}  // namespace

// Returns -1 for a name that is not an integer id, a null procedure, an unknown template or a
// dialog already running. A display that cannot be used ends the process instead.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR name, HWND parent, DLGPROC procedure, LPARAM parameter) {
    if (!IS_INTRESOURCE(name) || !procedure) return -1;
    const DialogTemplate* t = PosixFindDialogTemplate((int)(uintptr_t)name);
    if (!t) return -1;
    if (D().modal) return -1;  // one modal dialog at a time is all this platform shows

    // The display comes first: without it there is no dialog.
    DialogPresenter& presenter = CurrentDialogs();
    int screenWidth = 0, screenHeight = 0;
    std::string why;
    if (!presenter.Screen(&screenWidth, &screenHeight, &why)) CannotShowDialog(why);

    DialogBaseUnits units = presenter.BaseUnits(t->font, t->points);
    // Scaled from the origin, so right and bottom are the dialog's width and height.
    RECT size = PosixDialogUnitsToPixels(units, 0, 0, t->width, t->height);
    // Where the template puts it; at the origin, centred over the owner or the screen as the
    // framework would have it.
    RECT at = PosixDialogUnitsToPixels(units, t->x, t->y, 0, 0);
    RECT area = {0, 0, screenWidth, screenHeight};
    if (parent && IsWindowVisible(parent)) GetWindowRect(parent, &area);
    if ((t->x == 0 && t->y == 0) || (t->style & DS_CENTER)) {
        // On a screen 1920 wide a 300-pixel dialog lands at 810. A dialog larger than the area
        // would get a negative offset, and the maximum keeps its top left corner on the screen.
        at.left = std::max(0, area.left + ((area.right - area.left) - size.right) / 2);
        at.top = std::max(0, area.top + ((area.bottom - area.top) - size.bottom) / 2);
    } else if (!(t->style & DS_ABSALIGN)) {
        // Without DS_ABSALIGN the template's position counts from the owner's corner, or the
        // screen's when no visible owner is given.
        at.left += area.left;
        at.top += area.top;
    }
    WindowRec proto;
    proto.className = "#32770";
    proto.proc = &DialogWindowProc;
    // The dialog stays hidden while its controls are made and WM_INITDIALOG fills them in.
    proto.style = t->style & ~WS_VISIBLE;
    proto.exStyle = WS_EX_DLGMODALFRAME | ((t->style & DS_SYSMODAL) ? WS_EX_TOPMOST : 0);
    proto.rect = {at.left, at.top, at.left + size.right, at.top + size.bottom};
    proto.parent = parent;
    proto.text = t->caption;
    proto.dialogProc = procedure;
    proto.dialogParam = parameter;
    HWND dialog = PosixCreateWindowRecord(proto);

    HWND firstTabStop = nullptr;
    for (const DialogControlTemplate& c : t->controls) {
        WindowRec control;
        control.className = c.className;
        control.proc = &PosixControlProc;
        control.style = WS_CHILD | WS_VISIBLE | c.style;
        control.rect = PosixDialogUnitsToPixels(units, c.x, c.y, c.width, c.height);
        control.parent = dialog;
        // Ids are kept as 16 bits, as WM_COMMAND carries them: -1 becomes 65535.
        control.id = (int)(WORD)c.id;
        control.visible = true;
        control.text = c.text;
        HWND h = PosixCreateWindowRecord(control);
        if (!firstTabStop && (c.style & WS_TABSTOP)) firstTabStop = h;
        if (strcasecmp(c.className, "Button") == 0 && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            PosixWindow(dialog)->defaultButton = (int)(WORD)c.id;
    }

    // Remembered so that an owner the caller had disabled beforehand stays disabled afterwards.
    bool ownerWasEnabled = parent && IsWindow(parent) && PosixWindow(parent)->enabled;
    if (ownerWasEnabled) EnableWindow(parent, FALSE);
    // Set before WM_INITDIALOG, so a dialog opened from that handler is already refused.
    D().modal = dialog;

    HWND focus = nullptr;
    // Nonzero asks for the default focus; zero means the procedure has set the focus itself.
    if (SendMessageA(dialog, WM_INITDIALOG, (WPARAM)firstTabStop, parameter)) focus = firstTabStop;
    else focus = GetFocus();

    // Remains -1 if the window is destroyed before its result can be read.
    INT_PTR result = -1;
    if (WindowRec* w = PosixWindow(dialog)) {
        // A dialog ended during WM_INITDIALOG is never shown, but its result still counts.
        if (!w->dialogEnded && !presenter.Run(dialog, *t, focus, &why)) CannotShowDialog(why);
        w = PosixWindow(dialog);
        if (w) result = w->dialogResult;
    }
    D().modal = nullptr;
    if (ownerWasEnabled) EnableWindow(parent, TRUE);
    DestroyWindow(dialog);
    return result;
}

// Destroys nothing, so a dialog procedure can call it and go on using its window; DialogBoxParamA
// takes the window down after the loop returns. Windows without a dialog procedure are refused,
// and a second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    WindowRec* w = PosixWindow(dialog);
    if (!w || !w->dialogProc) return FALSE;
    w->dialogEnded = true;
    w->dialogResult = result;
    return TRUE;
}
