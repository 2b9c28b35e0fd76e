// The saver under the real XScreenSaver daemon, as a user sets it up: one line in the programs
// list of ~/.xscreensaver, `chibisaver /s`. On a screen of two monitors the daemon opens one window
// per monitor and starts one saver in each; they show the girls over the desktop picture for as
// long as the daemon blanks, and end when it stops.
#include "Desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace {

constexpr uint32_t kBlue = 0x2050A0, kSand = 0xE0C080;
// The daemon refuses to start hacks as root: it runs as nobody then.
constexpr int kNobody = 65534;

bool OnPath(const char* program) {
    return system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Of `area`, how many pixels show the desktop's pattern.
int DesktopPixels(const Desktop& desktop, const ScreenPicture& p, int left, int right) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = left; x < right; ++x) n += p.At(x, y) == desktop.RootPatternAt(x, y);
    return n;
}

class UnderXScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Desktop::NestedInstalled() || !OnPath("xscreensaver") || !OnPath("xscreensaver-command"))
            GTEST_SKIP() << "needs Xvfb, Xephyr, xdotool and the xscreensaver package";
        asRoot = geteuid() == 0;
        if (asRoot && !OnPath("setpriv")) GTEST_SKIP() << "needs setpriv to run the daemon as another user";
        // A home of the daemon's own that it can read, with the settings file, the saver's
        // settings, and the saver installed there (the build tree may lie where that user cannot
        // go): the daemon runs it through the link in its hack directory.
        char pattern[] = "/tmp/chibi-xscreensaver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        saver = home + "/usr/bin/chibisaver";
        std::string hack = home + "/usr/libexec/xscreensaver/chibisaver";
        ASSERT_TRUE(Shell("cmake --install '" CHIBI_BINARY_DIR "' --prefix '" + home + "/usr'"));
        ASSERT_EQ(access(hack.c_str(), X_OK), 0) << "no hack in the install tree";
        ASSERT_EQ(access((home + "/usr/share/xscreensaver/config/chibisaver.xml").c_str(), R_OK), 0);
        ASSERT_TRUE(Shell("mkdir -p '" + home + "/.config/chibisaver'"));
        WriteFile(home + "/.xscreensaver",
                  "timeout: 0:30:00\nlock: False\nfade: False\nunfade: False\nsplash: False\nmode: one\n"
                  "selected: 0\nprograms: \\\n  \"Chibi\" " + hack + " /s \\n\\\n");
        WriteFile(home + "/.config/chibisaver/chibisaver.INI",
                  "[Config]\r\nCheckSound=0\r\nGirlNum=20\r\nBackground=0\r\nGirlSize=1\r\nGirlSpeed=30\r\n");
        if (asRoot) {
            ASSERT_TRUE(Shell("chown -R " + std::to_string(kNobody) + ":" + std::to_string(kNobody) + " '" + home + "'"));
        }
        chmod(home.c_str(), 0700);
    }

    void TearDown() override {
        daemon.reset();
        if (!home.empty()) Shell("rm -rf '" + home + "'");
    }

    // A command as the daemon's user, with its home.
    std::vector<std::string> AsDaemonUser(std::vector<std::string> command) {
        if (!asRoot) return command;
        std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                         "--regid=" + std::to_string(kNobody), "--clear-groups"};
        line.insert(line.end(), command.begin(), command.end());
        return line;
    }

    std::map<std::string, std::string> DaemonEnvironment() {
        return {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_RUNTIME_DIR", home},
                {"SDL_AUDIODRIVER", "dummy"}};
    }

    bool Command(const std::string& verb) {
        std::string line = "HOME='" + home + "' xscreensaver-command " + verb;
        return Shell(line);
    }

    bool asRoot = false;
    std::string home, saver;
    std::unique_ptr<Program> daemon;
};

TEST_F(UnderXScreenSaver, EachMonitorShowsItsOwnSaverOverTheDesktopUntilTheDaemonStops) {
    Desktop desktop(std::vector<int>{640, 640}, 480);
    ASSERT_TRUE(desktop.Ready()) << "the X servers did not start";
    desktop.SetRootPattern(kBlue, kSand);
    std::string xscreensaver = "/usr/bin/xscreensaver";
    daemon = std::make_unique<Program>(AsDaemonUser({xscreensaver, "-no-splash"}), DaemonEnvironment());
    // The daemon answers once it is up.
    bool selected = false;
    for (int i = 0; i < 100 && !selected; ++i) {
        SleepMs(200);
        selected = Command("-select 1");
    }
    ASSERT_TRUE(selected) << "the daemon did not take the request";

    // One saver per monitor, in the daemon's windows.
    std::set<int> savers;
    for (int i = 0; i < 150 && savers.size() < 2; ++i) {
        SleepMs(100);
        savers = ProcessesOf(saver);
    }
    ASSERT_EQ(savers.size(), 2u) << "the daemon did not start a saver on each monitor";
    EXPECT_FALSE(desktop.FindWindow(nullptr)) << "a saver opened a window of its own";

    // For more than a minute, both monitors show girls over the desktop, and the same two savers
    // run (the daemon neither hides nor restarts them).
    const int total = 640 * 480;
    for (int second = 0; second <= 65; second += 5) {
        SCOPED_TRACE("after " + std::to_string(second) + " s");
        bool both = false;
        for (int tries = 0; tries < 40 && !both; ++tries) {
            ScreenPicture p = desktop.Capture();
            int left = DesktopPixels(desktop, p, 0, 640), right = DesktopPixels(desktop, p, 640, 1280);
            both = left > total / 2 && left < total - 100 && right > total / 2 && right < total - 100;
            if (!both) SleepMs(50);
        }
        EXPECT_TRUE(both) << "a monitor shows no girls over the desktop";
        EXPECT_EQ(ProcessesOf(saver), savers);
        if (HasFailure()) break;
        SleepMs(5000 - 50);
    }

    // A busy daemon may be slow to act on the request: it is asked up to three times, ten seconds
    // apart, before the savers count as outliving it.
    bool ended = false;
    for (int ask = 0; ask < 3 && !ended; ++ask) {
        ASSERT_TRUE(Command("-deactivate"));
        for (int i = 0; i < 100 && !ended; ++i) {
            SleepMs(100);
            ended = ProcessesOf(saver).empty();
        }
    }
    EXPECT_TRUE(ended) << "the savers outlived the daemon's blanking";
    int code = -1;
    daemon->Signal(SIGTERM);
    daemon->WaitForExit(10, &code);
}

}  // namespace
