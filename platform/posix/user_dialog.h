// What the Linux dialog manager, its controls and the presenters of its dialogs share: the
// templates, the conversion from dialog units, and the user's gestures on the controls, which
// change the controls' state and send the dialog the messages the platform sends.
#pragma once
#include "win32/base.h"
#include "win32/user.h"

#include <string>
#include <vector>

struct DialogControlTemplate {
    const char* className;  // "Button", "ScrollBar" or "Static"
    DWORD style;            // without WS_CHILD | WS_VISIBLE, which every control has
    int id;
    const char* text;  // UTF-8
    int x, y, width, height;  // dialog units
};

struct DialogTemplate {
    int id;
    int x, y, width, height;
    DWORD style;
    const char* caption;
    const char* font;
    int points;
    std::vector<DialogControlTemplate> controls;
};

// The template in the user's language, as the platform picks a resource's by the user's
// interface language: Japanese for a Japanese locale, English for any other (C and POSIX too).
const DialogTemplate* PosixFindDialogTemplate(int id);
// Whether the locale is a Japanese one ("ja", "ja_JP.UTF-8", ...).
bool PosixUserSpeaksJapanese();

// Dialog base units of a template's font: the average width of the Latin letters and the line
// height, in pixels.
struct DialogBaseUnits {
    int x = 6;
    int y = 12;
};
// The units of the presenter that shows the process's dialogs (CurrentDialogs).
DialogBaseUnits PosixDialogBaseUnits(const char* font, int points);
RECT PosixDialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

// What a control is, from its class and style.
enum class ControlKind { PushButton, CheckBox, RadioButton, GroupBox, ScrollBar, Static };
ControlKind PosixControlKind(HWND control);
// The window procedure of every control the dialog manager makes.
LRESULT CALLBACK PosixControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a click or Space gives the control the focus (the buttons but group boxes).
bool PosixControlTakesFocus(HWND control);
// The auto radio buttons of the group that `control` belongs to, in tab order.
std::vector<HWND> PosixRadioGroup(HWND control);

// The user's gestures. A click works a button (an auto check box toggles, an auto radio button
// takes the selection of its group) and tells the dialog; a scroll tells the dialog the code;
// a key is what the dialog manager does with the keys it owns (Escape, Return, Tab, Space, and
// the arrows and paging keys on a focused scroll bar). PosixDialogKey returns false for a key
// it leaves to the control.
void PosixDialogClick(HWND control);
// A private message of our control classes: a scroll bar performs the scripted gesture
// PosixDialogScroll(bar, wParam, lParam), in its turn in the queue.
constexpr UINT kPosixScrollGesture = WM_USER + 0x100;
void PosixDialogScroll(HWND bar, int code, int thumb);
bool PosixDialogKey(HWND dialog, HWND target, UINT message, int virtualKey);

// The toolkit that shows dialogs, when there is one: it learns of every change of a control's
// state so that its widgets follow.
void PosixSetDialogObserver(void (*changed)(HWND control));

// The modal dialog that runs, if any (one at a time is all this platform shows).
HWND PosixModalDialog();
// Runs the dialog in USER's own message loop until it ends: the dialog manager takes the keys it
// owns, a quit request ends the dialog and goes on to the outer loop.
void PosixRunDialogInMessageLoop(HWND dialog, HWND focus);
