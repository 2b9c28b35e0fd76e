// The settings dialog.
#include "../app/SaverApp.h"

void SaverApp::RunSettingsDialog(CWnd*) {}
