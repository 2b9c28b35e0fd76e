// chibisaver-web-oracle DIR GESTURE...: runs the settings dialog of the Linux build on the headless
// back end with DIR as the settings directory, makes the gestures one after another and leaves
// whatever the dialog stored in DIR/chibisaver.INI. A gesture is click:ID (a button, a check box,
// a radio button) or scroll:ID:CODE (a scroll bar's SB_ code); the last one ends the dialog.
#include "app/SaverApp.h"
#include "platform/posix/headless.h"
#include "platform/posix/headless_dialog.h"
#include "platform/posix/paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

SaverApp theApp;

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: chibisaver-web-oracle DIR GESTURE...\n");
        return 2;
    }
    struct stat st;
    if (stat(argv[1], &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "chibisaver-web-oracle: '%s' is not a directory\n", argv[1]);
        return 2;
    }
    headless::Install(1024, 768);
    SetWindowsDirectoryOverride(argv[1]);
    theApp.m_pszProfileName = "chibisaver.INI";
    for (int i = 2; i < argc; ++i) {
        int id = 0, code = 0;
        char end = 0;
        const uint64_t at = 10 * (uint64_t)(i - 1);
        if (sscanf(argv[i], "click:%d%c", &id, &end) == 1) {
            headless::At(at, [id] { headless::ClickDialogItem(id); });
        } else if (sscanf(argv[i], "scroll:%d:%d%c", &id, &code, &end) == 2) {
            headless::At(at, [id, code] { headless::ScrollDialogItem(id, code); });
        } else {
            fprintf(stderr, "chibisaver-web-oracle: bad gesture '%s'\n", argv[i]);
            return 2;
        }
    }
    theApp.RunSettingsDialog(nullptr);
    if (headless::OpenDialog()) {
        fprintf(stderr, "chibisaver-web-oracle: the gestures did not end the dialog\n");
        return 1;
    }
    return 0;
}
