// What a new user meets first, with the real binary: --help, and, with no settings of her own, the
// first scene that the build's data directory ships, which the dialog's OK makes her own.
#include "Desktop.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kBlue = 0x2050A0, kSand = 0xE0C080;

// The program's standard output and exit code, without a display.
struct Output {
    std::string text;
    int code = -1;
};
Output RunWithoutDisplay(const std::string& arguments) {
    Output out;
    FILE* p =
        popen(("env -u DISPLAY -u WAYLAND_DISPLAY '" + SaverBinary() + "' " + arguments + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.text.append(buffer, n);
    int status = pclose(p);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(FirstRun, HelpTellsTheModesWhereTheSettingsAreAndTheEnvironment) {
    const std::string settings = std::string(getenv("XDG_CONFIG_HOME")) + "/chibisaver/chibisaver.INI";
    for (const char* word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        Output help = RunWithoutDisplay(word);
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.text.rfind("usage: chibisaver [/c | /s]\n", 0), 0u) << help.text;
        for (const std::string& part :
             {std::string("  /s "), std::string("(nothing), /c "), "Settings:    " + settings + "\n",
              std::string("First scene: none"), std::string("KUMORINE2.INI"), std::string("install-character")})
            EXPECT_NE(help.text.find(part), std::string::npos) << part;
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "CHIBI_BACKEND", "CHIBI_WAYLAND_SNAPSHOT",
                                     "XSCREENSAVER_WINDOW", "XDG_CONFIG_HOME", "HOME", "XDG_RUNTIME_DIR",
                                     "CHIBI_INITIAL_SETTINGS", "CHIBI_DAMAGE", "LANG", "SDL_AUDIODRIVER"})
            EXPECT_NE(help.text.find(variable), std::string::npos) << variable;
    }
    // Only the word alone asks: with more after it, it is a command line like any other, which
    // ends at once and shows nothing.
    for (const char* line : {"--help /s", "-h x", "/h", "--HELP"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(RunWithoutDisplay(line).text, "");
    }
}

class FirstScene : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        // The first scene the build ships, as a user's program finds it.
        unsetenv("CHIBI_INITIAL_SETTINGS");
        desktop = std::make_unique<Desktop>(640, 480);
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        desktop->SetRootPattern(kBlue, kSand);
    }
    std::unique_ptr<Desktop> desktop;
};

TEST_F(FirstScene, ANewUserSeesTwelveGirlsOfTwiceTheSizeOverTheDesktop) {
    auto saver = std::make_unique<Program>(std::vector<std::string>{SaverBinary(), "/s"},
                                           std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "dummy"}});
    WindowGeometry w;
    ASSERT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
    // The desktop shows around the girls, and they hide far more of it than the one girl of
    // natural size (at most 32 x 40 pixels) that the defaults show.
    int most = 0;
    for (int i = 0; i < 200 && most <= 6000; ++i) {
        ScreenPicture p = desktop->Capture();
        int desk = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) desk += p.At(x, y) == desktop->RootPatternAt(x, y);
        if (desk > p.width * p.height / 2) most = std::max(most, p.width * p.height - desk);
        SleepMs(50);
    }
    EXPECT_GT(most, 6000) << "no scene of twelve girls of twice the size over the desktop";
    ASSERT_TRUE(desktop->Xdotool("key space"));
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
    // Looking at her made no settings file.
    EXPECT_EQ(ReadFile(SettingsPath()), "");
}

TEST_F(FirstScene, TheDialogShowsItAndOkMakesItTheUsersOwn) {
    Program dialog({SaverBinary(), "/c"}, {{"NO_AT_BRIDGE", "1"}, {"GTK_THEME", "Adwaita"}});
    WindowGeometry w;
    ASSERT_TRUE(desktop->WaitForWindow(&w, 60)) << "the dialog did not appear";
    SleepMs(500);
    ASSERT_TRUE(desktop->Xdotool("key Return"));
    int code = -1;
    ASSERT_TRUE(dialog.WaitForExit(30, &code)) << "the dialog did not close";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(SettingsPath()),
              "[Config]\r\nCheckSound=1\r\nGirlSize=2\r\nGirlNum=12\r\nBackground=0\r\nGirlSpeed=40\r\n");
}

}  // namespace
