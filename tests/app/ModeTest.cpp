// The command line through the real InitInstance, and the settings guard across processes.
#include "app/SaverApp.h"
#include "platform/posix/headless.h"
#include "platform/posix/user_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

enum class Mode { Settings, Saver, End };

// Starts the application object as the platform would for `line` and reports what it chose.
Mode StartWith(const std::string& line) {
    static std::string args[16];
    static char* argv[16];
    int argc = AfxSplitCommandLine(line.c_str(), args, 16);
    for (int i = 0; i < argc && i < 16; ++i) argv[i] = &args[i][0];
    AfxSetArguments(argc, argv);

    SaverApp app;
    app.SetUpFromCommandLine(nullptr, line.c_str(), SW_SHOW);
    BOOL result = app.InitInstance();
    Mode mode = app.settingsGuard ? Mode::Settings : result ? Mode::Saver : Mode::End;
    if (app.settingsGuard) CloseHandle(app.settingsGuard);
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
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        HANDLE guard = CreateMutexA(nullptr, FALSE, "b_mofu_t");
        char ok = guard ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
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
    waitpid(holder, nullptr, 0);
    EXPECT_STREQ(Name(StartWith("saver.scr /c")), "settings");
}

TEST(SettingsGuard, GuardIsVisibleToOtherProcessesOnlyWhileHeld) {
    HANDLE guard = CreateMutexA(nullptr, FALSE, "b_mofu_t");
    ASSERT_NE(guard, nullptr);
    pid_t child = fork();
    if (child == 0) {
        HANDLE seen = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "b_mofu_t");
        _exit(seen ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CloseHandle(guard);
    child = fork();
    if (child == 0) {
        HANDLE seen = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "b_mofu_t");
        _exit(seen ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(ExitInstance, SaverModeRunsTheLoopAndEndsWithCodeZeroAfterAKey) {
    headless::Install(320, 240, 3);
    static std::string args[2] = {"saver.scr", "/s"};
    static char* argv[2] = {&args[0][0], &args[1][0]};
    AfxSetArguments(2, argv);
    SaverApp app;
    headless::At(300, [] { PosixKeyInput('Q', true, false); });
    EXPECT_EQ(AfxWinMain(nullptr, "saver.scr /s", SW_SHOW), 0);
    EXPECT_EQ(headless::Now(), 300u);
    EXPECT_EQ(headless::ShownWindow(), nullptr);
}
