// Modal dialogs: the dialog procedure routes every message through the message map, and what
// the map leaves alone goes back to the platform's dialog manager.
#include "dialog.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    HWND parent = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    INT_PTR result = ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), parent,
                                       &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_hWnd) Detach();
    return result;
}

namespace {

// A dialog that its template puts at the origin, without a style that places it, opens centred
// over its owner, or over the screen when it has none.
void CentreAtOrigin(HWND dialog) {
    if ((DWORD)::GetWindowLongA(dialog, GWL_STYLE) & (DS_CENTER | DS_ABSALIGN)) return;
    HWND owner = ::GetParent(dialog);
    if (owner && !::IsWindowVisible(owner)) owner = nullptr;
    RECT r, area;
    ::GetWindowRect(dialog, &r);
    if (owner) ::GetWindowRect(owner, &area);
    bool atOrigin = owner ? r.left == area.left && r.top == area.top : r.left == 0 && r.top == 0;
    if (!atOrigin) return;
    if (!owner) area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    int x = area.left + ((area.right - area.left) - (r.right - r.left)) / 2;
    int y = area.top + ((area.bottom - area.top) - (r.bottom - r.top)) / 2;
    ::SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Whether the message being routed was handled; messages may nest (a handler sends another), so
// each routing keeps its own answer.
bool* routedAnswer = nullptr;
}  // namespace

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        if (!dialog) return FALSE;
        dialog->Attach(window);
        BOOL focusFirst = dialog->OnInitDialog();
        CentreAtOrigin(window);
        return focusFirst;
    }
    if (!CWnd::FromHandlePermanent(window)) return FALSE;
    bool handled = true;
    bool* outer = routedAnswer;
    routedAnswer = &handled;
    CWnd::AfxWndProc(window, message, wParam, lParam);
    routedAnswer = outer;
    return handled ? TRUE : FALSE;
}

LRESULT CDialog::DefWindowProc(UINT, WPARAM, LPARAM) {
    if (routedAnswer) *routedAnswer = false;
    return 0;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

// --- data exchange --------------------------------------------------------------------------

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = (int)::SendMessageA(control, BM_GETCHECK, 0, 0);
        return;
    }
    if (value < 0 || value > 2) value = 0;
    ::SendMessageA(control, BM_SETCHECK, (WPARAM)value, 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group runs from its first button to the next control that begins a group; only radio
    // buttons count.
    for (HWND c = control; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (c != control && (::GetWindowLongA(c, GWL_STYLE) & WS_GROUP)) break;
        if (!(::SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.GetSafeHwnd()) return;
    control.Attach(dx->PrepareCtrl(id));
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = ::GetScrollPos(control, SB_CTL);
    else ::SetScrollPos(control, SB_CTL, value, TRUE);
}
