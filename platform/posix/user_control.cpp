// Controls on Linux: buttons (push buttons, check boxes, radio groups, group boxes), scroll bars and
// static text, as the dialog manager makes them from a template. Their state lives in their
// records; the user's gestures on them change it and send the dialog the messages the platform
// sends, and the toolkit that shows them learns of every change.
#include "user_dialog.h"

#include "state.h"
#include "user_internal.h"

#include <strings.h>

#include <algorithm>

// Turns clicks, scroll gestures and check messages into changes of a control's record and messages
// to its dialog. PosixControlKind works out from class name and style what a window is, and the
// other functions branch on that. A click sets the new state, tells the observer held here, and
// then sends WM_COMMAND, so the dialog reads the state as it is after the click. A scroll bar
// works the other way round: the gesture only sends WM_HSCROLL, and the dialog answers with
// SetScrollPos.
struct ControlState {
    void (*observer)(HWND) = nullptr;  // the toolkit that shows the controls
};

namespace {

ControlState& C() { return Platform().controls.Get(); }

// Called after the record has changed, so the observer can read the new state from it. Without an
// observer nothing happens.
void Changed(HWND control) {
    if (C().observer) C().observer(control);
}

HWND DialogOf(HWND control) {
    WindowRec* w = PosixWindow(control);
    return w && (w->style & WS_CHILD) ? w->parent : nullptr;
}

// Looks the control up again, because the steps before it may have destroyed it; then there is no
// one to report for. The id goes in the low word of wParam and the code in the high word.
void Notify(HWND control, WORD code) {
    WindowRec* w = PosixWindow(control);
    if (!w) return;
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM((WORD)w->id, code), (LPARAM)control);
}

}  // namespace

// Decides which controls take the focus on a click and react to Space. Scroll bars are not among
// them, though Tab can still reach one that has WS_TABSTOP.
bool PosixControlTakesFocus(HWND control) {
    ControlKind k = PosixControlKind(control);
    return k == ControlKind::PushButton || k == ControlKind::CheckBox || k == ControlKind::RadioButton;
}

LRESULT CALLBACK PosixControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    ControlKind kind = PosixControlKind(window);
    switch (message) {
    case WM_GETDLGCODE:
        switch (kind) {
        case ControlKind::PushButton:
            return DLGC_BUTTON | ((w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case ControlKind::RadioButton: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case ControlKind::CheckBox: return DLGC_BUTTON;
        case ControlKind::Static:
        case ControlKind::GroupBox: return DLGC_STATIC;
        default: return 0;
        }
    case BM_GETCHECK:
        return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton ? w->checkState : 0;
    case BM_SETCHECK: {
        if (kind != ControlKind::CheckBox && kind != ControlKind::RadioButton) return 0;
        DWORD type = w->style & BS_TYPEMASK;
        // Only the three-state types accept the indeterminate value 2. On an ordinary check box, 2
        // is cut down to 1, checked.
        int most = type == BS_3STATE || type == BS_AUTO3STATE ? BST_INDETERMINATE : BST_CHECKED;
        // Setting the state by message tells the observer but sends the dialog no BN_CLICKED, and
        // it does not clear the other buttons of a radio group.
        w->checkState = std::min<int>((int)wParam, most);
        Changed(window);
        return 0;
    }
    // Takes the same path as a click by the user, so focus, state and notification all follow.
    case BM_CLICK:
        PosixDialogClick(window);
        return 0;
    case kPosixScrollGesture:
        PosixDialogScroll(window, (int)wParam, (int)lParam);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// A group starts at a control with WS_GROUP and ends before the next one. For the children label,
// A (WS_GROUP), B, C, OK (WS_GROUP), asking for C walks back to A and then collects A, B and C.
// With no WS_GROUP before the control, the group starts at the first child. The result is empty
// for a control without a living parent.
std::vector<HWND> PosixRadioGroup(HWND control) {
    std::vector<HWND> group;
    WindowRec* parent = PosixWindow(DialogOf(control));
    if (!parent) return group;
    auto& c = parent->children;
    auto at = std::find(c.begin(), c.end(), control);
    if (at == c.end()) return group;
    auto first = at;
    while (first != c.begin() && !(PosixWindow(*first)->style & WS_GROUP)) --first;
    for (auto it = first; it != c.end(); ++it) {
        if (it != first && (PosixWindow(*it)->style & WS_GROUP)) break;
        // The kind is checked too, because the same low style bits mean something else on a window
        // that is not a button.
        if ((PosixWindow(*it)->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            PosixControlKind(*it) == ControlKind::RadioButton)
            group.push_back(*it);
    }
    return group;
}

// Anything that is neither a scroll bar nor a button counts as Static, and so do unknown handles
// and the dialog window itself. Callers can therefore pass any handle.
ControlKind PosixControlKind(HWND control) {
    WindowRec* w = PosixWindow(control);
    if (!w) return ControlKind::Static;
    if (strcasecmp(w->className.c_str(), "ScrollBar") == 0) return ControlKind::ScrollBar;
    if (strcasecmp(w->className.c_str(), "Button") != 0) return ControlKind::Static;
    switch (w->style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return ControlKind::PushButton;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: return ControlKind::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
    case BS_GROUPBOX: return ControlKind::GroupBox;
    default: return ControlKind::PushButton;
    }
}

// There is one observer at a time: a new one replaces the last, and null turns the reports off.
void PosixSetDialogObserver(void (*changed)(HWND)) { C().observer = changed; }

void PosixDialogClick(HWND control) {
    WindowRec* w = PosixWindow(control);
    if (!w || !w->enabled) return;
    ControlKind kind = PosixControlKind(control);
    if (kind == ControlKind::GroupBox || kind == ControlKind::Static || kind == ControlKind::ScrollBar) return;
    // The focus moves before the state changes. SetFocus runs window procedures, which is why the
    // record is looked up again afterwards.
    if (PosixControlTakesFocus(control) && GetFocus() != control) SetFocus(control);
    w = PosixWindow(control);
    if (!w) return;
    DWORD type = w->style & BS_TYPEMASK;
    // Only the automatic types change by themselves. For the plain ones the click is just
    // reported, and the dialog sets the check with BM_SETCHECK.
    if (type == BS_AUTOCHECKBOX) {
        w->checkState = w->checkState == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
        Changed(control);
    } else if (type == BS_AUTO3STATE) {
        // Goes round unchecked 0, checked 1, indeterminate 2 and back to 0.
        w->checkState = (w->checkState + 1) % 3;
        Changed(control);
    } else if (type == BS_AUTORADIOBUTTON && kind == ControlKind::RadioButton) {
        for (HWND other : PosixRadioGroup(control)) {
            WindowRec* o = PosixWindow(other);
            int want = other == control ? BST_CHECKED : BST_UNCHECKED;
            // Only buttons whose state really changes are reported: moving from A to B in a group
            // of three reports A and B but not the third.
            if (o && o->checkState != want) {
                o->checkState = want;
                Changed(other);
            }
        }
    }
    Notify(control, BN_CLICKED);
}

void PosixDialogScroll(HWND bar, int code, int thumb) {
    WindowRec* w = PosixWindow(bar);
    if (!w || !w->enabled || PosixControlKind(bar) != ControlKind::ScrollBar) return;
    // The bar does not move itself: the dialog sets the new position.
    SendMessageA(w->parent, WM_HSCROLL, MAKEWPARAM((WORD)code, (WORD)thumb), (LPARAM)bar);
}

// Searches direct children in creation order and returns the first match. The id is cut to 16
// bits, as DialogBoxParamA does when it stores it, so asking for -1 finds a control stored as
// 65535.
HWND GetDlgItem(HWND dialog, int id) {
    WindowRec* d = PosixWindow(dialog);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (WindowRec* w = PosixWindow(c); w && w->id == (int)(WORD)id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    WindowRec* w = PosixWindow(window);
    return w ? w->id : 0;
}

// Scroll bars: only scroll-bar controls (SB_CTL) exist on this platform.
namespace {
// Returns null for a window's own SB_HORZ or SB_VERT bars and for controls of another kind; the
// four functions below then return 0 or FALSE.
WindowRec* Bar(HWND window, int bar) {
    WindowRec* w = PosixWindow(window);
    return w && bar == SB_CTL && PosixControlKind(window) == ControlKind::ScrollBar ? w : nullptr;
}
}  // namespace

// Returns the position before the call and sends no WM_HSCROLL, so a dialog may call this from its
// scroll handler without a loop. In a range of 0 to 100, a position of 130 is stored as 100.
int SetScrollPos(HWND window, int bar, int position, BOOL) {
    WindowRec* w = Bar(window, bar);
    if (!w) return 0;
    int previous = w->scrollPos;
    // A bar holds its position within its range.
    w->scrollPos = std::max(w->scrollMin, std::min(position, w->scrollMax));
    Changed(window);
    return previous;
}

int GetScrollPos(HWND window, int bar) {
    WindowRec* w = Bar(window, bar);
    return w ? w->scrollPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int lowest, int highest, BOOL) {
    WindowRec* w = Bar(window, bar);
    if (!w) return FALSE;
    w->scrollMin = lowest;
    // A reversed range shrinks to one point: 10 and 5 give 10 to 10. The position is then pulled
    // into the new range, so it stays valid without a call to SetScrollPos.
    w->scrollMax = std::max(lowest, highest);
    w->scrollPos = std::max(w->scrollMin, std::min(w->scrollPos, w->scrollMax));
    Changed(window);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, LPINT lowest, LPINT highest) {
    WindowRec* w = Bar(window, bar);
    if (!w) return FALSE;
    if (lowest) *lowest = w->scrollMin;
    if (highest) *highest = w->scrollMax;
    return TRUE;
}
