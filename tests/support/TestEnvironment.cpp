// Every test process gets its own Windows directory and runtime directory, so test processes that
// run side by side never see each other's profile files or guards.
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {
struct PrivateDirectories {
    PrivateDirectories() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/chibi-test-XXXXXX";
        char* dir = mkdtemp(&pattern[0]);
        if (!dir) return;
        root = dir;
        setenv("XDG_CONFIG_HOME", (root).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root).c_str(), 1);
    }
    ~PrivateDirectories() {
        if (!root.empty() && getpid() == owner) {
            std::string command = "rm -rf '" + root + "'";
            if (system(command.c_str()) != 0) {
            }
        }
    }
    std::string root;
    pid_t owner = getpid();
};
PrivateDirectories directories;
}  // namespace
