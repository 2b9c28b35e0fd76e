// The settings dialog: its bars' ranges and the one scroll handler they share.
#include "SettingsDialog.h"

#include "../res/resource.h"

SettingsDialog::SettingsDialog(CWnd* parent) : CDialog(IDD_SETTINGS, parent) {}

SettingsDialog::~SettingsDialog() = default;

BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

void SettingsDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, IDC_CHECK_SOUND, CheckSound);
    DDX_Radio(dx, IDC_RADIO_SCREEN, Background);
    DDX_Control(dx, IDC_SIZE_BAR, sizeBar);
    DDX_Control(dx, IDC_COUNT_BAR, countBar);
    DDX_Control(dx, IDC_SPEED_BAR, speedBar);
    DDX_Scroll(dx, IDC_SIZE_BAR, GirlSize);
    DDX_Scroll(dx, IDC_COUNT_BAR, GirlNum);
    DDX_Scroll(dx, IDC_SPEED_BAR, GirlSpeed);
}

BOOL SettingsDialog::OnInitDialog() {
    // The positions this exchange gives do not hold yet: the bars' ranges are still empty.
    CDialog::OnInitDialog();
    sizeBar.SetScrollRange(1, 10, TRUE);
    sizeBar.SetScrollPos(GirlSize, TRUE);
    countBar.SetScrollRange(1, 50, TRUE);
    countBar.SetScrollPos(GirlNum, TRUE);
    speedBar.SetScrollRange(1, 100, TRUE);
    speedBar.SetScrollPos(GirlSpeed, TRUE);
    return TRUE;
}

void SettingsDialog::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
    if (bar) {
        int p = bar->GetScrollPos();
        switch (code) {
        case SB_LINELEFT: p -= 1; break;
        case SB_LINERIGHT: p += 1; break;
        case SB_PAGELEFT: p -= 10; break;
        case SB_PAGERIGHT: p += 10; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: p = (int)position; break;
        case SB_LEFT: p = 1; break;
        case SB_RIGHT: p = 100; break;
        default: break;  // SB_ENDSCROLL and anything else leave the bar where it is
        }
        // The same bounds for every bar; each bar then holds the position within its own range.
        if (p < 1) p = 1;
        if (p > 100) p = 100;
        bar->SetScrollPos(p, TRUE);
    }
    CDialog::OnHScroll(code, position, bar);
}
