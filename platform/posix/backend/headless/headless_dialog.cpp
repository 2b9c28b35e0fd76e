// The headless back end's dialogs: they run in USER's own message loop on the virtual screen, and
// scripted gestures post what the user's would make the controls do.
#include "../../headless_dialog.h"

#include "../../backend.h"
#include "../../user_dialog.h"

namespace {

class HeadlessDialogs : public DialogPresenter {
public:
    bool Screen(int* width, int* height, std::string*) override {
        *width = GetSystemMetrics(SM_CXSCREEN);
        *height = GetSystemMetrics(SM_CYSCREEN);
        return true;
    }

    // The layout the desktop would give the dialog, where the program has the desktop's fonts.
    DialogBaseUnits BaseUnits(const char* font, int points) override {
        return DesktopDialogs() ? DesktopDialogs()->BaseUnits(font, points) : DialogBaseUnits{};
    }

    bool Run(HWND dialog, const DialogTemplate&, HWND focus, std::string*) override {
        PosixRunDialogInMessageLoop(dialog, focus);
        return true;
    }
};

}  // namespace

namespace headless {

::DialogPresenter& Dialogs() {
    static auto* presenter = new HeadlessDialogs;
    return *presenter;
}

HWND OpenDialog() { return PosixModalDialog(); }

void ClickDialogItem(int id) {
    if (HWND control = GetDlgItem(PosixModalDialog(), id)) PostMessageA(control, BM_CLICK, 0, 0);
}

void ScrollDialogItem(int id, int code, int thumb) {
    if (HWND bar = GetDlgItem(PosixModalDialog(), id))
        PostMessageA(bar, kPosixScrollGesture, (WPARAM)code, (LPARAM)thumb);
}

void CloseDialog() {
    if (HWND dialog = PosixModalDialog()) PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace headless
