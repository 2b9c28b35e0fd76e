// Scripted gestures on the dialog that runs on the headless back end. Call them from actions
// scheduled with headless::At: each posts what the user's gesture would make the control do, so
// the dialog's own modal loop handles it. Keys go through PosixKeyInput to the focused control.
#pragma once
#include "win32/base.h"

class DialogPresenter;

namespace headless {

// The dialog that runs modally, if any.
HWND OpenDialog();
// A click on the dialog's control `id`.
void ClickDialogItem(int id);
// A scroll-bar gesture that sends `code` (SB_LINELEFT ... SB_ENDSCROLL) with `thumb`.
void ScrollDialogItem(int id, int code, int thumb = 0);
// A click on the dialog's close box.
void CloseDialog();

// The presenter of the headless back end's dialogs, which run in USER's message loop.
::DialogPresenter& Dialogs();

}  // namespace headless
