// The command line through the real InitInstance, and the settings guard across processes.
#include "app/SaverApp.h"
#include "platform/posix/headless.h"
#include "platform/posix/user_input.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum class Mode { Settings, Saver, End };

// Starts the application object as the platform would for `line` and reports what it chose.
// With `keepGuard` the guard stays taken until the process ends.
Mode StartWith(const std::string& line, bool keepGuard = false) {
    // Static storage keeps the strings and the pointers into them valid after the return; the next
    // start overwrites them.
    static std::string args[16];
    static char* argv[16];
    int argc = AfxSplitCommandLine(line.c_str(), args, 16);
    for (int i = 0; i < argc && i < 16; ++i) argv[i] = &args[i][0];
    AfxSetArguments(argc, argv);

    SaverApp app;
    app.SetUpFromCommandLine(nullptr, line.c_str(), SW_SHOW);
    BOOL result = app.InitInstance();
    // The guard marks the settings mode and is looked at before the result; without it, TRUE from
    // InitInstance means the saver and FALSE means the end.
    Mode mode = app.settingsGuard ? Mode::Settings : result ? Mode::Saver : Mode::End;
    // Released here so that the next start in this same process finds the guard free; with
    // keepGuard the handle stays open until the process exits.
    if (app.settingsGuard && !keepGuard) CloseHandle(app.settingsGuard);
    if (app.m_pMainWnd) {
        EXPECT_TRUE(result);
        app.m_pMainWnd->DestroyWindow();
    }
    return mode;
}

const char* Name(Mode m) { return m == Mode::Settings ? "settings" : m == Mode::Saver ? "saver" : "end"; }

}  // namespace

TEST(Modes, CommandWordsChooseTheMode) {
    headless::Install(320, 240);
    struct Case {
        const char* line;
        Mode mode;
    } cases[] = {
        {"saver.scr", Mode::Settings},
        {"saver.scr    ", Mode::Settings},
        {"saver.scr /c", Mode::Settings},
        {"saver.scr -c", Mode::Settings},
        {"saver.scr c", Mode::Settings},
        {"saver.scr /C", Mode::Settings},
        {"saver.scr /c 1234", Mode::Settings},
        {"saver.scr c /s", Mode::Settings},
        {"saver.scr /c:1234", Mode::End},
        {"saver.scr //c", Mode::End},
        {"saver.scr cc", Mode::End},
        {"saver.scr /s", Mode::Saver},
        {"saver.scr -s", Mode::Saver},
        {"saver.scr s", Mode::Saver},
        {"saver.scr /S", Mode::Saver},
        {"saver.scr -S", Mode::Saver},
        {"\"C:\\Program Files\\saver.scr\" /s", Mode::Saver},
        {"saver.scr /s 1234", Mode::End},
        {"saver.scr /s ", Mode::End},
        {"saver.scr --s", Mode::End},
        {"saver.scr /p 1234", Mode::End},
        {"saver.scr /a", Mode::End},
    };
    // The table holds an asymmetry: more arguments may follow the settings word, as in /c 1234,
    // while /s must be the whole tail, so /s 1234 and even /s with a trailing blank end the
    // program. Comparing names makes a failure print words.
    for (auto& c : cases) EXPECT_STREQ(Name(StartWith(c.line)), Name(c.mode)) << c.line;
}

TEST(Modes, ProgramNameOnlyGivesTheExecutablesProfileFile) {
    SaverApp app;
    app.SetUpFromCommandLine(nullptr, "x", SW_SHOW);
    // The test program's own title, plus ".INI".
    EXPECT_STREQ(app.m_pszProfileName, "test_app.INI");
}

namespace {

// A child process that takes the guard and holds it until it is killed.
pid_t HoldGuardInChild() {
    // The child sends one byte through this pipe once it has tried to take the guard, so when the
    // parent returns a process id the guard is already held.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        HANDLE guard = CreateMutexA(nullptr, FALSE, "b_mofu_t");
        char ok = guard ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
        for (;;) pause();
    }
    // With the parent's write end closed, a child that dies before reporting gives end of file
    // here instead of a read that blocks.
    close(ready[1]);
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || !ok) return -1;
    close(ready[0]);
    return pid;
}

}  // namespace

TEST(SettingsGuard, SecondSettingsStartEndsWhileTheFirstLivesAndOpensAfterItIsKilled) {
    headless::Install(320, 240);
    pid_t holder = HoldGuardInChild();
    ASSERT_GT(holder, 0);
    EXPECT_STREQ(Name(StartWith("saver.scr /c")), "end");
    EXPECT_STREQ(Name(StartWith("saver.scr")), "end");
    // Saver mode does not look at the guard.
    EXPECT_STREQ(Name(StartWith("saver.scr /s")), "saver");

    kill(holder, SIGKILL);
    // Waiting for the killed child makes sure that its handles are closed before the next start
    // looks for the guard.
    waitpid(holder, nullptr, 0);
    EXPECT_STREQ(Name(StartWith("saver.scr /c")), "settings");
}

TEST(SettingsGuard, GuardIsVisibleToOtherProcessesOnlyWhileHeld) {
    HANDLE guard = CreateMutexA(nullptr, FALSE, "b_mofu_t");
    ASSERT_NE(guard, nullptr);
    pid_t child = fork();
    if (child == 0) {
        HANDLE seen = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "b_mofu_t");
        // The exit status carries the answer back to the parent: 0 when the child could open the
        // guard, 1 when it could not.
        _exit(seen ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // After the close a newly forked child must no longer find the name, so the expected status
    // changes from 0 to 1.
    CloseHandle(guard);
    child = fork();
    if (child == 0) {
        HANDLE seen = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "b_mofu_t");
        _exit(seen ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

namespace {

// Starts `count` settings processes at the same moment; each keeps what it took until all have
// chosen. Returns how many of them showed the dialog.
int DialogsFromSimultaneousStarts(int count) {
    // Three pipes set the pace: `go` is the starting gate, `chosen` brings one byte back from each
    // child, and `hold` keeps the children alive until the parent has counted.
    int go[2], chosen[2], hold[2];
    if (pipe(go) != 0 || pipe(chosen) != 0 || pipe(hold) != 0) return -1;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // The child inherits the write ends too. An open copy in any child would keep the
            // pipes from reaching end of file, and the reads below would block for good.
            close(go[1]);
            close(hold[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);  // released by the close of the other end
            headless::Install(320, 240);
            // The guard is kept on purpose: if the winner released it at once, a slower child
            // could take it afterwards and the count would be 2 without any overlap.
            char mode = StartWith("saver.scr /c", true) == Mode::Settings ? 'S' : 'E';
            if (write(chosen[1], &mode, 1) != 1) _exit(2);
            if (read(hold[0], &c, 1) != 0) _exit(2);
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    // This was the last write end of `go` apart from the copies the children close themselves, so
    // all the waiting reads return 0 at about the same time.
    close(go[1]);
    close(chosen[1]);
    close(hold[0]);
    int dialogs = 0;
    for (int i = 0; i < count; ++i) {
        char mode = 0;
        if (read(chosen[0], &mode, 1) != 1) break;
        dialogs += mode == 'S';
    }
    // Must come before the waits below: the children exit when `hold` reaches end of file, so
    // waiting first would never finish.
    close(hold[1]);
    close(chosen[0]);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    return dialogs;
}

}  // namespace

TEST(SettingsGuard, OfManyStartsAtTheSameMomentExactlyOneShowsTheDialog) {
    // A race shows up only now and then, hence 60 rounds of 20 starts, 1200 in all. A count of 0
    // would mean that rivals made each other give way, 2 or more that the guard was shared.
    for (int round = 0; round < 60; ++round) ASSERT_EQ(DialogsFromSimultaneousStarts(20), 1) << "round " << round;
}

namespace {

// For user id 1000 this gives chibisaver-1000-b_mofu_t.lock.
std::string LockFileName() { return "chibisaver-" + std::to_string(geteuid()) + "-b_mofu_t.lock"; }

// A child that holds a lock on `path` as another process's guard would, until it is killed.
pid_t HoldLockFileInChild(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        // Zeroed start and length make the lock cover the whole file, and this kind of lock also
        // requires the process id field to be 0.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Both kinds of lock are taken, the exclusive one through fcntl and the shared one through
        // flock, and neither call waits: a lock held elsewhere makes the child report failure.
        char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
        if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
        for (;;) pause();
    }
    char ok = 0;
    if (read(ready[0], &ok, 1) != 1 || !ok) return -1;
    close(ready[0]);
    close(ready[1]);
    return pid;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

// Whatever is wrong with the runtime directory, the guard lives in the user's own settings
// directory instead: one dialog, and only one.
TEST(SettingsGuard, AnUnusableRuntimeDirectoryGivesWayToTheSettingsDirectory) {
    const std::string root = getenv("XDG_RUNTIME_DIR");
    // What is planted goes at the guard's lock file name, with and without the user's id.
    auto atLockPaths = [](const std::string& dir, int (*plant)(const char*)) {
        for (std::string name : {std::string("chibisaver-b_mofu_t.lock"), LockFileName()}) {
            ASSERT_EQ(plant((dir + "/" + name).c_str()), 0) << name;
        }
    };
    struct Case {
        const char* name;
        int (*plantAtLockPath)(const char* path);
        int (*plantOnDirectory)(const char* dir);
    } cases[] = {
        {"a link at the lock path", [](const char* path) { return symlink("/nonexistent/target", path); }, nullptr},
        {"a directory at the lock path", [](const char* path) { return mkdir(path, 0700); }, nullptr},
        {"a pipe at the lock path", [](const char* path) { return mkfifo(path, 0600); }, nullptr},
        {"a directory every user can write", nullptr, [](const char* dir) { return chmod(dir, 01777); }},
        {"a directory of another user", nullptr, [](const char* dir) { return chown(dir, 65534, 65534); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string runtime = root + "/runtime-" + std::to_string(n++);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        if (c.plantAtLockPath) atLockPaths(runtime, c.plantAtLockPath);
        if (c.plantOnDirectory) {
            ASSERT_EQ(c.plantOnDirectory(runtime.c_str()), 0);
        }
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        headless::Install(320, 240);
        pid_t holder = HoldGuardInChild();
        ASSERT_GT(holder, 0) << c.name << ": the guard is made";
        EXPECT_STREQ(Name(StartWith("saver.scr /c")), "end") << c.name << ": a second start sees it";
        Kill(holder);
        EXPECT_STREQ(Name(StartWith("saver.scr /c")), "settings") << c.name;
    }
    // A relative path names another place from each directory a settings process starts in.
    char* started = getcwd(nullptr, 0);
    ASSERT_EQ(mkdir((root + "/runtime-relative").c_str(), 0700), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    setenv("XDG_RUNTIME_DIR", "runtime-relative", 1);
    headless::Install(320, 240);
    pid_t holder = HoldGuardInChild();
    ASSERT_GT(holder, 0) << "a relative path: the guard is made";
    ASSERT_EQ(chdir((root + "/runtime-relative").c_str()), 0);
    EXPECT_STREQ(Name(StartWith("saver.scr /c")), "end") << "a relative path: a start elsewhere sees it";
    Kill(holder);
    ASSERT_EQ(chdir(started), 0);
    free(started);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
}

TEST(SettingsGuard, AnotherUsersLockInASharedRuntimeDirectoryIsNotOurs) {
    // A shared directory such as /tmp, where another user holds a lock file of the guard's name,
    // with or without our user id in it.
    std::string shared = std::string(getenv("XDG_RUNTIME_DIR")) + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // A separate chmod, because the process's umask cuts the mode given to mkdir: with umask 022,
    // 01777 would become 01755.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::vector<pid_t> holders;
    for (std::string name : {std::string("chibisaver-b_mofu_t.lock"), LockFileName()}) {
        std::string path = shared + "/" + name;
        holders.push_back(HoldLockFileInChild(path));
        ASSERT_GT(holders.back(), 0);
        // The owner changes after the child has opened and locked the file; the lock belongs to
        // the open descriptor and survives this.
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    headless::Install(320, 240);
    EXPECT_STREQ(Name(StartWith("saver.scr /c")), "settings");
    for (pid_t pid : holders) Kill(pid);
}

TEST(ExitInstance, SaverModeRunsTheLoopAndEndsWithCodeZeroAfterAKey) {
    headless::Install(320, 240, 3);
    static std::string args[2] = {"saver.scr", "/s"};
    static char* argv[2] = {&args[0][0], &args[1][0]};
    AfxSetArguments(2, argv);
    SaverApp app;
    // The key is scheduled beforehand because AfxWinMain does not return until the loop has ended.
    // A clock of exactly 300 afterwards shows that the key ended the loop without further delay.
    headless::At(300, [] { PosixKeyInput('Q', true, false); });
    EXPECT_EQ(AfxWinMain(nullptr, "saver.scr /s", SW_SHOW), 0);
    EXPECT_EQ(headless::Now(), 300u);
    EXPECT_EQ(headless::ShownWindow(), nullptr);
}
