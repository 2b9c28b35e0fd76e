// The saver the watcher starts: `chibisaver /s`, the one beside the watcher's own executable
// (an installed prefix or the build tree), else the first on PATH.
#pragma once

#include <sys/types.h>

#include <string>

// The saver's absolute path, or empty. PATH's relative entries are passed over: they would name
// a different program in every directory the watcher is started from.
std::string FindSaver();
// The watcher's own absolute path (for the autostart entry), or empty.
std::string OwnExecutable();
// Starts `SAVER /s` with the watcher's environment and no shell; its pid, or -1 with the reason
// in `error`.
pid_t StartSaver(const std::string& saver, std::string* error);
