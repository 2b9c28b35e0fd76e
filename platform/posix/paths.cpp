#include "paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string& WindowsDirOverride() {
    static std::string* dir = new std::string;
    return *dir;
}
}  // namespace

void SetWindowsDirectoryOverride(const std::string& directory) { WindowsDirOverride() = directory; }

std::string PosixWindowsDirectory() {
    std::string dir = WindowsDirOverride();
    if (dir.empty()) {
        const char* config = getenv("XDG_CONFIG_HOME");
        if (config && *config == '/') {
            dir = config;
        } else {
            const char* home = getenv("HOME");
            dir = std::string(home && *home ? home : "/tmp") + "/.config";
            mkdir(dir.c_str(), 0700);
        }
        dir += "/chibisaver";
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        // Left to the callers: opening a file there fails and they fall back to defaults.
    }
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string PosixExecutablePath() {
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return "chibisaver";
    path[n] = 0;
    return path;
}

std::string PosixDataDirectory() {
    std::string exe = PosixExecutablePath();
    size_t slash = exe.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    return dir + "/../share/chibisaver";
}

std::string PosixMapPath(const std::string& dos) {
    std::string path = dos;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        char drive = (char)(path[0] | 0x20);
        std::string rest = path.substr(2);
        if (rest.empty() || rest[0] != '/') rest = "/" + rest;
        return PosixDataDirectory() + "/drive_" + drive + rest;
    }
    return path;
}
