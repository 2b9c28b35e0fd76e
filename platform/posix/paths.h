// Where Windows names land on Linux: the Windows directory and DOS paths.
#pragma once
#include <string>

// The directory that holds profile files: ${XDG_CONFIG_HOME:-$HOME/.config}/chibisaver/, made
// 0700 when missing. SetWindowsDirectoryOverride replaces it (the recorder's --windows-dir).
std::string PosixWindowsDirectory();
void SetWindowsDirectoryOverride(const std::string& directory);

// A base directory of the user's as the XDG base directories are found: $variable when it is an
// absolute path, else `underHome` under the home directory ($HOME when it is an absolute path,
// else the password database's entry); empty without a home. ("XDG_CONFIG_HOME", ".config")
// holds the settings directory.
std::string PosixUserBaseDirectory(const char* variable, const char* underHome);

// Whether only this user can change `dir`: a real directory (not a link) that the user owns and
// nobody else can write. `why` says what is wrong otherwise.
bool PosixOwnDirectory(const std::string& dir, std::string* why);

// The user's runtime directory: $XDG_RUNTIME_DIR, or where the session makes it
// (/run/user/<uid>) when the variable is missing, as it is for the programs that screen-saver
// daemons start with a filtered environment. Empty unless it is this user's own private directory.
std::string PosixRuntimeDirectory();

// The data directory next to the executable: <exe dir>/../share/chibisaver.
std::string PosixDataDirectory();

// A DOS path as a Linux path: "C:\x\y" becomes <data>/drive_c/x/y (other letters likewise, the
// letter in lower case), backslashes become slashes, a Unix absolute path passes through, and a
// relative path stays relative to the current directory, as it does for the platform's file
// calls. Under a drive, a name that does not exist as written is looked up ignoring letter
// case, as DOS names are.
std::string PosixMapPath(const std::string& dosPath);

// A profile file's name as a Linux path: a name without a directory lies in the Windows
// directory; any other name is mapped as PosixMapPath maps it.
std::string PosixProfilePath(const std::string& fileName);

// The file a profile read opens. While a file of the Windows directory does not exist yet, that is
// the initial file of its name, where there is one: so a user who has never saved settings sees
// the scene the package ships (chibisaver.INI in the data directory), and the dialog's first OK
// writes the user's own file, which is read from then on. Any file the user has, even one that
// cannot be read, is the one read.
std::string PosixProfileReadPath(const std::string& fileName);

// Where the initial profile files are: $CHIBI_INITIAL_SETTINGS when it is set (empty: nowhere,
// so every setting reads as its default), else the data directory. Not used while the Windows
// directory is overridden: the recorder's runs read exactly their own files.
std::string PosixInitialSettingsDirectory();

// The settings directory's path, as PosixWindowsDirectory finds it but without making it or
// judging it; empty without a home directory. For messages.
std::string PosixSettingsDirectoryName();

// The path of the executable: where it was started from, also once an upgrade has put another
// file in its place.
std::string PosixExecutablePath();
