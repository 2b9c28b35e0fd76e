/*
 * Finds the saver program and launches it as a child process. FindSaver tries the directory that
 * OwnExecutable reports and then walks PATH; its result is what StartSaver runs, so an empty one
 * has to be caught in between. Nothing is remembered between calls, and whoever starts the child
 * must reap its pid.
 */
#include "saver.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {
bool IsProgram(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string OwnExecutable() {
    char path[4096];
    // readlink adds no terminator and cuts a longer target silently, so one byte stays free for
    // the zero: at most 4095 bytes of path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    return path;
}

std::string FindSaver() {
    std::string self = OwnExecutable();
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        std::string sibling = self.substr(0, slash + 1) + "chibisaver";
        if (IsProgram(sibling)) return sibling;
    }
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // For "/a:/b" (size 5) the starts are 0, 3 and then 6, which ends the loop. An empty PATH
    // gives one empty entry, which is skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/' && IsProgram(dir + "/chibisaver")) return dir + "/chibisaver";
        start = end + 1;
    }
    return "";
}

pid_t StartSaver(const std::string& saver, std::string* error) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The saver starts with the signals as a new program has them, whatever the watcher's loop did.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>("chibisaver"), const_cast<char*>("/s"), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself.
    int code = posix_spawn(&pid, saver.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (code != 0) {
        *error = strerror(code);
        return -1;
    }
    return pid;
}
