/*
 * Turns the command line into the settings dialog, the full-screen saver or an immediate exit.
 * InitInstance tests the split arguments for settings first, and only then the raw tail for the
 * saver. The dialog runs to its end inside InitInstance, which then returns FALSE; only the saver
 * path leaves a main window and returns TRUE. A named mutex, taken before the dialog opens, tells
 * later processes that it is in use.
 */
#include "SaverApp.h"

#include "../saver/SaverWindow.h"
#include "../settings/SettingsDialog.h"
#include "../settings/SettingsStore.h"

namespace {
const char kSettingsGuardName[] = "b_mofu_t";

// Strings of unequal length differ at the shorter one's terminator, so neither is read past its
// end.
BOOL EqualsIgnoringAsciiCase(LPCSTR a, LPCSTR b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = (char)(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = (char)(cb + 32);
        if (ca != cb) return FALSE;
        if (!ca) return TRUE;
    }
}
}  // namespace

SaverApp::SaverApp() = default;

SaverApp::~SaverApp() = default;

BOOL SaverApp::MatchesSwitch(LPCSTR argument, LPCSTR word) {
    if (*argument == '-' || *argument == '/') ++argument;
    return lstrcmpiA(argument, word) == 0;
}

BOOL SaverApp::IsSaverTail(LPCSTR tail) {
    return EqualsIgnoringAsciiCase(tail, "/s") || EqualsIgnoringAsciiCase(tail, "-s") ||
           EqualsIgnoringAsciiCase(tail, "s");
}

BOOL SaverApp::InitInstance() {
    int argc = AfxGetArgc();
    char** argv = AfxGetArgv();
    if (argc == 1 || (argc > 1 && MatchesSwitch(argv[1], "c"))) {
        HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kSettingsGuardName);
        if (other) {
            // Another process shows the settings dialog.
            CloseHandle(other);
            return FALSE;
        }
        HANDLE guard = CreateMutexA(nullptr, FALSE, kSettingsGuardName);
        // CreateMutexA also returns a handle when the name exists; only the last error tells the
        // cases apart, so it must be read before another call changes it.
        if (guard && GetLastError() == ERROR_ALREADY_EXISTS) {
            // Another process took the guard between the look and the take: it shows the dialog.
            CloseHandle(guard);
            return FALSE;
        }
        settingsGuard = guard;
        RunSettingsDialog(CWnd::FromHandle(GetActiveWindow()));
        return FALSE;
    }
    if (!IsSaverTail(m_lpCmdLine)) return FALSE;

    SaverWindow* window = new SaverWindow;
    window->CreateFullScreen();
    m_pMainWnd = window;
    return TRUE;
}

int SaverApp::ExitInstance() {
    // The guard is never owned, so this changes nothing: it lives until the process ends.
    ReleaseMutex(settingsGuard);
    return CWinApp::ExitInstance();
}

void SaverApp::RunSettingsDialog(CWnd* parent) {
    SettingsDialog dialog(parent);
    SaverSettings settings = {};
    ReadSettings(*this, &settings);
    dialog.CheckSound = settings.CheckSound;
    dialog.GirlNum = settings.GirlNum;
    dialog.Background = settings.Background;
    dialog.GirlSize = settings.GirlSize;
    dialog.GirlSpeed = settings.GirlSpeed;
    if (dialog.DoModal() != IDOK) return;
    // Filled by position: the order here must stay that of the members of SaverSettings.
    settings = {dialog.CheckSound, dialog.GirlNum, dialog.Background, dialog.GirlSize, dialog.GirlSpeed};
    WriteSettings(*this, settings);
}
