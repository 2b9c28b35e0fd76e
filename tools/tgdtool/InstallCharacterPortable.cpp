// Builds without the Linux saver's settings directory (the Windows build): install-character
// says so. The Windows saver's character is the one its installer put in the install directory.
#include "InstallCharacter.h"

#include <stdio.h>

namespace {
int Unavailable() {
    fputs(
        "tgdtool: install-character: this build of tgdtool is not the Linux saver's; on Windows, put the "
        "packed sheets and the tune under the saver's install directory\n",
        stderr);
    return 1;
}
}  // namespace

int InstallCharacter(const CharacterFiles&) { return Unavailable(); }
int RestoreDefaultCharacter() { return Unavailable(); }
