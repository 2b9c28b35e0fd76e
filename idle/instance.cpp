/*
 * Keeps one watcher per user through a write lock on a file in the runtime directory, and lets
 * other processes find and end its holder. Take() locks the file and has Publish() write the pid;
 * later calls of Publish() replace the state lines. FindRunningWatcher() tests the lock and reads
 * the text back, and StopWatcher() signals that pid, then polls until the lock is free or has
 * another holder. The lock decides, not the file: text with no lock on it means no watcher.
 */
#include "instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kLockName = "/chibisaver-idle.lock";

// The zeroes matter: start 0 and length 0 cover the whole file, and the F_OFD_ commands refuse a
// lock whose l_pid is not 0.
struct flock WholeFile(short type) {
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The lock file, opened as ours only: no link followed, a regular file of this user's.
int OpenLockFile(int flags) {
    std::string dir = RuntimeDir();
    if (dir.empty()) return -1;
    // The lock belongs to the open file description, so a child that inherited the descriptor
    // would keep it held after the watcher ended; O_CLOEXEC prevents that.
    int fd = open((dir + kLockName).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid())) {
        close(fd);
        // Take() turns errno into its message, and a passed fstat() sets none.
        errno = EPERM;
        return -1;
    }
    return fd;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, (size_t)n);
    return text;
}
}  // namespace

std::string RuntimeDir() {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!dir || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return "";
    return dir;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        // A watcher that has ended leaves an empty file: no stale pid for anyone to signal.
        if (ftruncate(fd_, 0) != 0) {}
        // Closed last: emptying the file once the lock has gone could wipe the next holder's pid.
        close(fd_);
    }
}

bool InstanceLock::Take(pid_t* holder, std::string* error) {
    // No O_TRUNC, since the file may hold a running watcher's state; O_RDWR because a write lock
    // needs a descriptor open for writing.
    int fd = OpenLockFile(O_RDWR | O_CREAT);
    if (fd < 0) {
        *error = RuntimeDir().empty() ? "XDG_RUNTIME_DIR is not a private directory of this user's"
                                      : std::string("cannot open the lock file: ") + strerror(errno);
        return false;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        *holder = (pid_t)atoi(ReadAll(fd).c_str());
        close(fd);
        return false;
    }
    fd_ = fd;
    Publish({});
    return true;
}

void InstanceLock::Publish(const std::vector<std::string>& lines) {
    if (fd_ < 0) return;
    std::string text = std::to_string(getpid()) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, text.data(), text.size(), 0) != (ssize_t)text.size()) {}
}

// The key is matched together with its space, so "after" finds "300" in "after 300"; the first
// match wins, and no match gives an empty string.
std::string RunningWatcher::Value(const std::string& key) const {
    for (const std::string& line : state)
        if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    return "";
}

bool FindRunningWatcher(RunningWatcher* watcher) {
    int fd = OpenLockFile(O_RDONLY);
    if (fd < 0) return false;
    struct flock lock = WholeFile(F_WRLCK);
    // F_OFD_GETLK takes no lock: it sets the type to F_UNLCK when the lock could be had, so a
    // read-only descriptor is enough.
    bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    std::string text = held ? ReadAll(fd) : "";
    close(fd);
    if (!held) return false;
    *watcher = RunningWatcher();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (start == 0)
            watcher->pid = (pid_t)atoi(line.c_str());
        else
            watcher->state.push_back(line);
    }
    return watcher->pid > 0;
}

bool StopWatcher(const RunningWatcher& watcher, std::string* error) {
    // The pid is the lock holder's own word: signal it only if it is our program, run by us.
    std::string proc = "/proc/" + std::to_string(watcher.pid);
    char exe[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    struct stat st;
    if (n <= 0 || stat(proc.c_str(), &st) != 0 || st.st_uid != getuid()) {
        *error = "the lock's pid " + std::to_string(watcher.pid) + " is not a process of this user's";
        return false;
    }
    // readlink() writes no terminator, hence the one byte kept spare above.
    exe[n] = '\0';
    const char* base = strrchr(exe, '/');
    base = base ? base + 1 : exe;
    // Compares the first 15 characters only, so the " (deleted)" that Linux appends once the
    // program file has been replaced still passes.
    if (strncmp(base, "chibisaver-idle", 15) != 0) {
        *error = "the lock's pid " + std::to_string(watcher.pid) + " is " + exe + ", not chibisaver-idle";
        return false;
    }
    if (kill(watcher.pid, SIGTERM) != 0) {
        *error = std::string("cannot stop the watcher: ") + strerror(errno);
        return false;
    }
    // It lets go of the lock as it exits; a few seconds for it to end its saver.
    for (int i = 0; i < 100; ++i) {
        // 100 rounds of 50 ms make about 5 s. A different pid in the file means the old watcher
        // has already let go.
        RunningWatcher still;
        if (!FindRunningWatcher(&still) || still.pid != watcher.pid) return true;
        poll(nullptr, 0, 50);
    }
    *error = "the watcher (pid " + std::to_string(watcher.pid) + ") did not end";
    return false;
}
