// The saver under the real MATE screen-saver daemon, as a user sets it up: the theme that the
// install puts into share/applications/screensavers, chosen in the daemon's settings (mode single,
// themes ['screensavers-chibisaver']), over a wallpaper that the desktop has set. The daemon runs
// its themes' programs only from fixed directories (its own and /usr/libexec/xscreensaver) and
// hands them a filtered environment; it covers the desktop with a black window of its own and
// hands no picture of it.
//
// The test links the saver of a private install into /usr/libexec/xscreensaver (where Debian's
// daemon looks) for as long as it runs, and removes the link after: a daemon built to search a
// directory of the test's own is not to be had from Debian.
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
const char kHackDir[] = "/usr/libexec/xscreensaver";

bool OnPath(const char* program) {
    return system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}
bool Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

uint32_t Wallpaper(int x, int y) { return ((x / 40 + y / 40) % 2) ? kSand : kBlue; }

class UnderMateScreensaver : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"mate-screensaver", "mate-screensaver-command", "dbus-run-session", "gsettings",
                                 "hsetroot", "convert"})
            if (!OnPath(tool)) GTEST_SKIP() << "needs " << tool;
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        link = std::string(kHackDir) + "/chibisaver";
        struct stat s;
        if (lstat(link.c_str(), &s) == 0) GTEST_SKIP() << link << " exists already (an installed chibisaver?)";
        if (access(kHackDir, W_OK) != 0) GTEST_SKIP() << "cannot link the saver into " << kHackDir;
        char pattern[] = "/tmp/chibi-mate-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        ASSERT_TRUE(Shell("cmake --install '" CHIBI_BINARY_DIR "' --prefix '" + home + "/usr'"));
        ASSERT_EQ(access((home + "/usr/share/applications/screensavers/chibisaver.desktop").c_str(), R_OK), 0)
            << "no theme in the install tree";
        saver = home + "/usr/bin/chibisaver";
        ASSERT_EQ(symlink(saver.c_str(), link.c_str()), 0);
        linked = true;
        // Her settings where the daemon's filtered environment lets her find them: under HOME.
        ASSERT_TRUE(Shell("mkdir -p '" + home + "/.config/chibisaver'"));
        WriteFile(home + "/.config/chibisaver/chibisaver.INI",
                  "[Config]\r\nCheckSound=0\r\nGirlNum=20\r\nBackground=0\r\nGirlSize=2\r\nGirlSpeed=30\r\n");
    }

    void TearDown() override {
        if (!home.empty()) {
            int pid = atoi(ReadFile(home + "/daemon.pid").c_str());
            if (pid > 0) kill(pid, SIGTERM);
        }
        session.reset();
        if (linked) unlink(link.c_str());
        if (!home.empty()) Shell("rm -rf '" + home + "'");
    }

    bool Command(const std::string& verb) {
        return Shell("DBUS_SESSION_BUS_ADDRESS='" + ReadFile(home + "/bus") + "' mate-screensaver-command " + verb);
    }

    std::string home, saver, link;
    bool linked = false;
    std::unique_ptr<Program> session;
};

TEST_F(UnderMateScreensaver, ShowsHerOverTheWallpaperUntilTheDaemonStops) {
    Desktop desktop(640, 480);
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    // The wallpaper, as a desktop sets it (hsetroot publishes it as _XROOTPMAP_ID).
    std::string tile = home + "/tile.png";
    ASSERT_TRUE(Shell("convert -size 40x40 xc:'#2050A0' xc:'#E0C080' +append \\( xc:'#E0C080' xc:'#2050A0' "
                      "+append \\) -append '" + tile + "'"));
    ASSERT_TRUE(Shell("hsetroot -tile '" + tile + "'"));

    // The daemon's own session bus; its settings chosen with gsettings before it starts.
    std::string script =
        "gsettings set org.mate.screensaver mode single && "
        "gsettings set org.mate.screensaver themes \"['screensavers-chibisaver']\" && "
        "gsettings set org.mate.screensaver lock-enabled false && "
        "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > '" + home + "/bus' && echo $$ > '" + home + "/daemon.pid' && "
        "exec mate-screensaver --no-daemon";
    session = std::make_unique<Program>(
        std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script},
        std::map<std::string, std::string>{{"HOME", home},
                                           {"XDG_CONFIG_HOME", home + "/.config"},
                                           {"XDG_CURRENT_DESKTOP", "MATE"},
                                           {"XDG_DATA_DIRS", home + "/usr/share:/usr/share"},
                                           {"SDL_AUDIODRIVER", "dummy"}});
    bool activated = false;
    for (int i = 0; i < 100 && !activated; ++i) {
        SleepMs(200);
        activated = access((home + "/daemon.pid").c_str(), R_OK) == 0 && Command("--activate");
    }
    ASSERT_TRUE(activated) << "the daemon did not take the request";

    std::set<int> savers;
    for (int i = 0; i < 150 && savers.empty(); ++i) {
        SleepMs(100);
        savers = ProcessesOf(saver);
    }
    ASSERT_EQ(savers.size(), 1u) << "the daemon did not start the saver from its theme";
    // It got the daemon's filtered environment, not the test's.
    std::string environment = ReadFile("/proc/" + std::to_string(*savers.begin()) + "/environ");
    EXPECT_EQ(environment.find("XDG_CONFIG_HOME="), std::string::npos);
    EXPECT_NE(environment.find("XSCREENSAVER_WINDOW="), std::string::npos);

    // The girls over the wallpaper, the whole screen covered; as many as her settings ask for
    // (twenty of size 2 hide far more than one girl of size 1 could).
    bool shown = false;
    int hidden = 0;
    for (int i = 0; i < 200 && !shown; ++i) {
        ScreenPicture p = desktop.Capture();
        int wallpaper = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) wallpaper += p.At(x, y) == Wallpaper(x, y);
        hidden = 640 * 480 - wallpaper;
        shown = wallpaper > 640 * 480 / 2 && hidden > 3000;
        if (!shown) SleepMs(100);
    }
    EXPECT_TRUE(shown) << "no girls over the wallpaper (" << hidden << " pixels not the wallpaper)";
    EXPECT_EQ(ProcessesOf(saver), savers);

    ASSERT_TRUE(Command("--deactivate"));
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        SleepMs(100);
        ended = ProcessesOf(saver).empty();
    }
    EXPECT_TRUE(ended) << "the saver outlived the daemon's blanking";
}

}  // namespace
