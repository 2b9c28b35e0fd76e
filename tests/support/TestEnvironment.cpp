// Every test case starts as it would in a process of its own, so a test program passes run whole,
// in any order, as well as one case per process: before each case the environment is the
// program's own again, with a Windows directory and a runtime directory of the case's own (test
// processes that run side by side, and cases that run one after another, never see each other's
// profile files or guards) and no initial settings, and the platform is made afresh with no back
// end installed. (The saver harness makes the saver's own process-wide objects new likewise.)
#include "platform/posix/backend.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

std::string MakeDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chibi-test-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

void RemoveDirectory(const std::string& dir) {
    if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0) {
    }
}

void UseDirectory(const std::string& dir) {
    if (dir.empty()) return;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // No settings file means every setting at its default, here and in the programs a case
    // starts: not the first scene that the build's data directory ships for new users.
    setenv("CHIBI_INITIAL_SETTINGS", "", 1);
}

// The program's own directories, set before anything runs, for code that runs outside a case.
struct ProgramDirectories {
    ProgramDirectories() : root(MakeDirectory()) { UseDirectory(root); }
    ~ProgramDirectories() {
        if (getpid() == owner) RemoveDirectory(root);
    }
    std::string root;
    pid_t owner = getpid();
};
ProgramDirectories directories;

class FreshProcess : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        RestoreEnvironment();
        caseDirectory_ = MakeDirectory();
        UseDirectory(caseDirectory_);
        InstallBackend(nullptr);
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        if (getpid() == directories.owner) RemoveDirectory(caseDirectory_);
        caseDirectory_.clear();
    }

    // The environment as the program started with it: what a case changes does not last.
    void RestoreEnvironment() {
        if (environment_.empty()) {
            for (char** e = environ; *e; ++e) environment_.push_back(*e);
            return;
        }
        clearenv();
        for (const std::string& entry : environment_) {
            size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

    std::vector<std::string> environment_;
    std::string caseDirectory_;
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcess);
    return true;
}();

}  // namespace
