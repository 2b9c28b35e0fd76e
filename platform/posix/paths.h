// Where Windows names land on Linux: the Windows directory and DOS paths.
#pragma once
#include <string>

// The directory that holds profile files: ${XDG_CONFIG_HOME:-$HOME/.config}/chibisaver/, made
// 0700 when missing. SetWindowsDirectoryOverride replaces it (the recorder's --windows-dir).
std::string PosixWindowsDirectory();
void SetWindowsDirectoryOverride(const std::string& directory);

// The data directory next to the executable: <exe dir>/../share/chibisaver.
std::string PosixDataDirectory();

// A DOS path as a Linux path: "C:\x\y" becomes <data>/drive_c/x/y (other letters likewise),
// backslashes become slashes, a Unix absolute path passes through, and a name without a
// directory is left relative.
std::string PosixMapPath(const std::string& dosPath);

// The path of the executable.
std::string PosixExecutablePath();
