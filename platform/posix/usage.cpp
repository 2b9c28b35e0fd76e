// The Linux saver's answer to --help and -h, the first thing a Linux user tries: its modes, where
// its settings are and what of the environment it reads. The Windows saver knows no such word
// (the system starts it only with its mode words), so the answer comes, like the version's, before
// the command line is handed on.
#include "backend.h"
#include "paths.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// A directory as the user will find it: without "bin/.." when it exists.
std::string Readable(const std::string& dir) {
    char resolved[PATH_MAX];
    return realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

const char kUsage[] =
    "usage: %1$s [/c | /s]\n"
    "\n"
    "Small girls walk, stop, play and run off the screen over a picture of the desktop or over\n"
    "black, with a looping tune.\n"
    "\n"
    "  (nothing), /c    the settings dialog (so do -c and c)\n"
    "  /s               the saver (so do -s and s); a key, a mouse button or the pointer moved\n"
    "                   by more than 3 pixels ends it\n"
    "  --help, -h       this text\n"
    "  --version        the version\n"
    "Any other command line, the preview request /p among them, ends at once.\n"
    "\n"
    "Settings:    %2$s/%3$s.INI\n"
    "             section [Config]: CheckSound, GirlNum, Background, GirlSize, GirlSpeed;\n"
    "             the dialog's OK writes them\n"
    "First scene: %4$s\n"
    "             the settings read while that file does not exist\n"
    "Her files:   %5$s/drive_c/Program Files/kumorine2/SSaver/\n"
    "             or the folder that KUMORINE2.INI beside the settings names\n"
    "             ([Config] .\\InstallDirectory), which `tgdtool install-character` sets\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY   the display to show her on (Wayland when both are set)\n"
    "  CHIBI_BACKEND              x11 or wayland: that back end and no other\n"
    "  CHIBI_WAYLAND_SNAPSHOT     portal: the desktop's picture from the portal; none: black\n"
    "  XSCREENSAVER_WINDOW        the XScreenSaver daemon's window to draw in\n"
    "  XDG_CONFIG_HOME, HOME      the settings directory: ${XDG_CONFIG_HOME:-$HOME/.config}/chibisaver\n"
    "  CHIBI_INITIAL_SETTINGS     the directory of the first scene's settings (empty: none, every\n"
    "                             setting 1)\n"
    "  XDG_RUNTIME_DIR            where the lock that keeps a second settings dialog away lies\n"
    "  LC_ALL, LC_MESSAGES, LANG  the dialog's language: Japanese for ja*, else English\n"
    "  CHIBI_DAMAGE               0: every frame drawn and shown whole (the same pictures)\n"
    "  SDL_VIDEODRIVER, SDL_AUDIODRIVER  SDL's own choice of display and sound\n";

}  // namespace

void PosixAnswerHelpRequest(int argc, char** argv) {
    // Only the programs that show the saver answer so: the tools have options and texts of
    // their own.
    if (argc != 2 || !argv[1] || (strcmp(argv[1], "--help") != 0 && strcmp(argv[1], "-h") != 0)) return;
    if (!DesktopDialogs()) return;
    std::string path = PosixExecutablePath();
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The settings file is named after the program, as the framework names it.
    size_t dot = name.find_last_of('.');
    std::string title = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
    std::string settings = PosixSettingsDirectoryName();
    if (settings.empty()) settings = "(no home directory)";
    std::string initial = PosixInitialSettingsDirectory();
    std::string initialFile = initial.empty() ? "none (CHIBI_INITIAL_SETTINGS is empty: every setting is 1)"
                                              : Readable(initial) + "/" + title + ".INI";
    printf(kUsage, name.c_str(), settings.c_str(), title.c_str(), initialFile.c_str(),
           Readable(PosixDataDirectory()).c_str());
    exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
}
