// What chibisaver-record needs from the platform beyond the Win32 subset: a screen of the asked
// size and a clock that starts at the seed, the Windows directory, and temporary directories.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace record_host {

// Gives the run a screen of width x height whose calendar time starts at `seed`. False, with a
// message, when the platform cannot.
bool PrepareScreen(int width, int height, int64_t seed, std::string* error);
// Puts a picture on the screen before the saver starts (PNG or BMP). False, with a message, when
// the file cannot be read.
bool DrawDesktop(const std::string& file, std::string* error);
// Makes profile files without a directory resolve in `dir`.
bool UseWindowsDirectory(const std::string& dir, std::string* error);
// The current Windows directory.
std::string WindowsDirectory();

std::string MakeTemporaryDirectory();
bool CopyDirectoryFiles(const std::string& from, const std::string& to);
void RemoveDirectoryTree(const std::string& dir);
bool MakeDirectory(const std::string& dir);

}  // namespace record_host
