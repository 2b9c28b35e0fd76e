// Dialogs and controls on Linux.
#include "user_internal.h"
#include "win32/user.h"

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }
BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
int GetDlgCtrlID(HWND window) {
    WindowRec* w = PosixWindow(window);
    return w ? w->id : 0;
}
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
BOOL CheckRadioButton(HWND, int, int, int) { return FALSE; }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
HWND GetNextDlgGroupItem(HWND, HWND, BOOL) { return nullptr; }
HWND GetNextDlgTabItem(HWND, HWND, BOOL) { return nullptr; }
int SetScrollPos(HWND, int, int, BOOL) { return 0; }
int GetScrollPos(HWND, int) { return 0; }
BOOL SetScrollRange(HWND, int, int, int, BOOL) { return FALSE; }
BOOL GetScrollRange(HWND, int, LPINT, LPINT) { return FALSE; }
