// What the Linux USER files share: window records and the queue.
#pragma once
#include "win32/base.h"
#include "win32/user.h"

#include <string>
#include <vector>

struct WindowRec {
    HWND handle = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // top-level: screen coordinates; child: the parent's client coordinates
    HWND parent = nullptr;
    int id = 0;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    bool invalid = false;
    bool erase = false;
    RECT update{};
    UINT classStyle = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string text;
    std::vector<HWND> children;  // in creation order, which is also the dialog's tab order

    // Controls and dialogs (the dialog files use these).
    int checkState = 0;
    int scrollMin = 0;
    int scrollMax = 0;
    int scrollPos = 0;
    DLGPROC dialogProc = nullptr;
    LPARAM dialogParam = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    int defaultButton = 0;
    void* toolkit = nullptr;  // the display toolkit's widget, if any
};

WindowRec* PosixWindow(HWND window);
// Makes a window record for the dialog manager (no class procedure lookup).
HWND PosixCreateWindowRecord(const WindowRec& prototype);
// The screen rectangle of a window's client area.
RECT PosixWindowScreenRect(HWND window);
// The class cursor of a window; whether a cursor is the transparent resource 101.
bool PosixCursorIsTransparent(HCURSOR cursor);
