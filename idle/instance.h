// One watcher per user: an open-file-description lock on a file in XDG_RUNTIME_DIR, which the
// kernel lets go on any exit. The file also tells --status and --disable what the running
// watcher does: its pid first, then lines of its state.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// XDG_RUNTIME_DIR when it is the user's own private directory, else empty.
std::string RuntimeDir();

class InstanceLock {
public:
    ~InstanceLock();
    // Takes the lock; false when another watcher holds it (its pid in `holder`) or it cannot be
    // made (the reason in `error`).
    bool Take(pid_t* holder, std::string* error);
    bool Held() const { return fd_ >= 0; }
    // The state lines after the pid, written over the old ones.
    void Publish(const std::vector<std::string>& lines);

private:
    int fd_ = -1;
};

struct RunningWatcher {
    pid_t pid = 0;
    std::vector<std::string> state;  // "after 300", "source ...", "saver shown", "inhibit app: reason"
    std::string Value(const std::string& key) const;
};
// The watcher that holds the lock now, if any.
bool FindRunningWatcher(RunningWatcher* watcher);
// Ends it (SIGTERM) once it is known to be a chibisaver-idle of this user, and waits until it has
// let go of the lock; false with the reason in `error`.
bool StopWatcher(const RunningWatcher& watcher, std::string* error);
