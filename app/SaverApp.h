// The application object: chooses the mode from the command line, guards the settings dialog
// against a second copy, and carries the profile operations.
#pragma once
#include "../platform/framework/afx.h"

class SaverApp : public CWinApp {
public:
    SaverApp();
    ~SaverApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Runs the settings dialog modally with the settings loaded, and stores them on OK.
    void RunSettingsDialog(CWnd* parent);

    // True when the argument, after one leading "-" or "/", equals the word (ignoring case).
    static BOOL MatchesSwitch(LPCSTR argument, LPCSTR word);
    // True when the command-line tail is exactly "/s", "-s" or "s", ignoring ASCII letter case.
    static BOOL IsSaverTail(LPCSTR tail);

    // The named guard this process created in settings mode; 0 otherwise.
    HANDLE settingsGuard = nullptr;
};
