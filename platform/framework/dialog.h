// Modal dialogs and dialog data exchange of our framework, written over the Win32 dialog calls
// (DialogBoxParamA, GetDlgItem, button messages, scroll-bar calls), so one dialog class runs in
// both builds.
#pragma once
#include "afx.h"

// Moves values between a dialog's members and its controls, in one direction.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;  // true: controls to members; false: members to controls
    CWnd* m_pDlgWnd;

    // The control's window; none when the dialog has no such control.
    HWND PrepareCtrl(int id) const { return ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id); }
};

// A scroll-bar control.
class CScrollBar : public CWnd {
public:
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int position, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, position, redraw); }
    void SetScrollRange(int lowest, int highest, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, lowest, highest, redraw);
    }
    void GetScrollRange(LPINT lowest, LPINT highest) const { ::GetScrollRange(m_hWnd, SB_CTL, lowest, highest); }
};

class CDialog : public CWnd {
public:
    CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: IDOK, IDCANCEL (or what EndDialog gave), −1 when it cannot be made.
    virtual INT_PTR DoModal();
    // On WM_INITDIALOG: loads the controls from the members. True puts the focus on the first
    // control that takes it.
    virtual BOOL OnInitDialog();
    // Exchanges the members with the controls; false when a saving exchange failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);

    DECLARE_MESSAGE_MAP()

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    // OK: the controls into the members, then the end with IDOK. Cancel: the end with IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A dialog's default handling is the platform's dialog manager: report "not handled".
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

void DDX_Check(CDataExchange* dx, int id, int& value);
// `value` is the index of the selected button of the group of auto radio buttons that begins
// at `id`, or −1 when none is selected.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Attaches the framework object to the control once; later exchanges leave it attached.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
