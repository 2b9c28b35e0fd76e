// The settings dialog: the sound check box, the background choice and the three bars for how
// many sprites, how big and how fast.
#pragma once
#include "../platform/framework/afx.h"
#include "../platform/framework/dialog.h"

class SettingsDialog : public CDialog {
public:
    explicit SettingsDialog(CWnd* parent);
    ~SettingsDialog() override;

    DECLARE_MESSAGE_MAP()

    // One handler for the three bars.
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);

    int CheckSound = 0;
    int GirlNum = 0;
    int Background = 0;
    int GirlSize = 0;
    int GirlSpeed = 0;
    CScrollBar sizeBar;
    CScrollBar countBar;
    CScrollBar speedBar;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
