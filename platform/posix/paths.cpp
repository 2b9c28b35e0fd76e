#include "paths.h"

#include "state.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

struct PathsState {
    std::string windowsDirOverride;
    bool refusalSaid = false;
};

namespace {
std::string& WindowsDirOverride() { return Platform().paths.Get().windowsDirOverride; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A path under a drive root, '/' separated, with "." and ".." taken out as DOS takes them: ".."
// at the root stays at the root, so no DOS path leads out of its drive.
std::string NormaliseUnderRoot(const std::string& rest) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t slash = rest.find('/', at);
        if (slash == std::string::npos) slash = rest.size();
        std::string part = rest.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string path;
    for (const auto& part : parts) path += "/" + part;
    if (path.empty() || (!rest.empty() && rest.back() == '/')) path += "/";
    return path;
}

// Under a drive, names are matched as DOS matches them: when `rest` (relative to `root`, '/'
// separated) does not exist as written, each missing part is looked up in its directory ignoring
// letter case. A part that matches nothing is kept as written.
std::string ResolveIgnoringCase(const std::string& root, const std::string& rest) {
    if (Exists(root + rest)) return root + rest;
    std::string path = root;
    size_t at = 0;
    while (at < rest.size()) {
        size_t slash = rest.find('/', at);
        if (slash == std::string::npos) slash = rest.size();
        std::string part = rest.substr(at, slash - at);
        at = slash + 1;
        if (part.empty()) continue;
        std::string candidate = path + "/" + part;
        if (!Exists(candidate)) {
            if (DIR* d = opendir(path.empty() ? "/" : path.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        candidate = path + "/" + e->d_name;
                        break;
                    }
                }
                closedir(d);
            }
        }
        path = candidate;
    }
    if (!rest.empty() && rest.back() == '/') path += '/';
    return path;
}
}  // namespace

void SetWindowsDirectoryOverride(const std::string& directory) { WindowsDirOverride() = directory; }

namespace {

// The user's home directory: $HOME when it is an absolute path, else the password database's
// entry for the real user. Never a shared directory such as /tmp, where another user could plant
// the settings directory first.
std::string HomeDirectory() {
    const char* home = getenv("HOME");
    if (home && *home == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return std::string();
}

}  // namespace

std::string PosixUserBaseDirectory(const char* variable, const char* underHome) {
    const char* chosen = getenv(variable);
    std::string base = chosen && *chosen == '/' ? chosen : std::string();
    if (base.empty()) {
        std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        base = home + "/" + underHome;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// A directory that only this user can change: a real directory (not a link), owned by the user,
// writable by nobody else. `why` says what is wrong otherwise.
bool PosixOwnDirectory(const std::string& dir, std::string* why) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        *why = strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) *why = "not a directory";
    else if (st.st_uid != geteuid()) *why = "owned by another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH)) *why = "writable by other users";
    else return true;
    return false;
}

namespace {

// A refusal is said once, however often the directory is asked for.
void Refuse(const std::string& what) {
    bool& said = Platform().paths.Get().refusalSaid;
    if (said) return;
    said = true;
    fprintf(stderr, "chibisaver: %s; settings are read as defaults and nothing is written\n", what.c_str());
}

std::string ConfigBase() { return PosixUserBaseDirectory("XDG_CONFIG_HOME", ".config"); }

std::string SettingsDirectory() {
    // The base directory is made 0700 when missing.
    std::string base = ConfigBase();
    if (base.empty()) {
        Refuse("no home directory (HOME is unset and the password database has none)");
        return std::string();
    }
    mkdir(base.c_str(), 0700);
    std::string dir = base + "/chibisaver";
    mkdir(dir.c_str(), 0700);
    std::string why;
    if (!PosixOwnDirectory(dir, &why)) {
        Refuse("the settings directory " + dir + " is not safe to use (" + why + ")");
        return std::string();
    }
    return dir;
}
}  // namespace

std::string PosixWindowsDirectory() {
    std::string dir = WindowsDirOverride();
    if (dir.empty()) {
        return SettingsDirectory();
    }
    // When it cannot be made, opening a file there fails and the callers fall back to defaults.
    mkdir(dir.c_str(), 0700);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string PosixExecutablePath() {
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return "chibisaver";
    path[n] = 0;
    // A package upgrade replaces the program while it runs: the kernel then names the file that
    // is running "<path> (deleted)". The program's name, its settings file and its data are still
    // those of <path>; only a file that really is called so, and is this very program, keeps the
    // words.
    static const char kDeleted[] = " (deleted)";
    const size_t tail = sizeof kDeleted - 1;
    if ((size_t)n > tail && strcmp(path + n - tail, kDeleted) == 0) {
        struct stat named, running;
        bool same = stat(path, &named) == 0 && stat("/proc/self/exe", &running) == 0 &&
                    named.st_dev == running.st_dev && named.st_ino == running.st_ino;
        if (!same) path[n - tail] = 0;
    }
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
        return ResolveIgnoringCase(PosixDataDirectory() + "/drive_" + drive, NormaliseUnderRoot(rest));
    }
    return path;
}

namespace {
bool InWindowsDirectory(const std::string& name) {
    return name.find_first_of("/\\") == std::string::npos && !(name.size() >= 2 && name[1] == ':');
}
}  // namespace

std::string PosixProfilePath(const std::string& name) {
    if (InWindowsDirectory(name)) {
        // Without a usable Windows directory there is no file to open: the empty path fails.
        std::string dir = PosixWindowsDirectory();
        return dir.empty() ? dir : dir + "/" + name;
    }
    return PosixMapPath(name);
}

std::string PosixSettingsDirectoryName() {
    std::string dir = WindowsDirOverride();
    if (!dir.empty()) return dir;
    std::string base = ConfigBase();
    return base.empty() ? base : base + "/chibisaver";
}

std::string PosixInitialSettingsDirectory() {
    if (const char* chosen = getenv("CHIBI_INITIAL_SETTINGS")) return chosen;
#ifdef __EMSCRIPTEN__
    // The page chooses its first scene with its address; its data holds no settings of its own.
    return std::string();
#else
    return PosixDataDirectory();
#endif
}

std::string PosixProfileReadPath(const std::string& name) {
    std::string path = PosixProfilePath(name);
    // A run in a Windows directory of its own (the recorder's) means exactly the files there; a
    // settings directory refused as unsafe reads as defaults, as its message says.
    if (path.empty() || !WindowsDirOverride().empty() || !InWindowsDirectory(name)) return path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
    std::string initial = PosixInitialSettingsDirectory();
    if (initial.empty()) return path;
    initial += "/" + name;
    return lstat(initial.c_str(), &st) == 0 ? initial : path;
}

std::string PosixRuntimeDirectory() {
    std::string why;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return *runtime == '/' && PosixOwnDirectory(runtime, &why) ? runtime : std::string();
    std::string standard = "/run/user/" + std::to_string(geteuid());
    return PosixOwnDirectory(standard, &why) ? standard : std::string();
}
