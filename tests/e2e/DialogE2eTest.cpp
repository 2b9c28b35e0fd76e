// The settings dialog as a user works it: the real binary, GTK on an X server of the test's
// own, mouse clicks and keys through xdotool, and the settings file it leaves.
#include "Desktop.h"
#include "platform/posix/user_dialog.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

class DialogOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        desktop = std::make_unique<Desktop>(800, 600);
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        desktop->FillRoot(0x336699);
    }

    // The dialog in a Japanese locale unless told another.
    std::unique_ptr<Program> Open(const std::string& locale = "ja_JP.UTF-8") {
        auto program = std::make_unique<Program>(
            std::vector<std::string>{SaverBinary(), "/c"},
            std::map<std::string, std::string>{
                {"LANG", locale}, {"LC_ALL", locale}, {"NO_AT_BRIDGE", "1"}, {"GTK_THEME", "Adwaita"}});
        EXPECT_TRUE(desktop->WaitForWindow(&window, 60)) << "the dialog did not appear";
        // Wait until GTK has drawn it: its middle is no longer the desktop's colour.
        for (int i = 0; i < 1500; ++i) {
            ScreenPicture p = desktop->Capture();
            if (!p.pixels.empty() && p.At(window.x + window.width / 2, window.y + window.height / 2) != 0x336699) break;
            SleepMs(20);
        }
        // The client area is the template's size; the frame around it is as wide at the bottom as
        // at the sides, and the caption takes the rest at the top.
        units = PosixDialogBaseUnits("ＭＳ Ｐゴシック", 9);
        RECT client = PosixDialogUnitsToPixels(units, 0, 0, 296, 154);
        int margin = (window.width - client.right) / 2;
        originX = window.x + margin;
        originY = window.y + window.height - margin - client.bottom;
        return program;
    }

    // A point of the client area, in dialog units.
    std::string At(double x, double y) {
        RECT r = PosixDialogUnitsToPixels(units, 0, 0, (int)(x * 100), (int)(y * 100));
        return std::to_string(originX + r.right / 100) + " " + std::to_string(originY + r.bottom / 100);
    }
    void Click(double x, double y) { ASSERT_TRUE(desktop->Xdotool("mousemove " + At(x, y) + " click 1")); }
    // The bars' arrows: the bar's rectangle is x, y, 94 x 11 dialog units.
    void RightArrow(int barX, int barY) { Click(barX + 94 - 3, barY + 5.5); }
    void LeftArrow(int barX, int barY) { Click(barX + 3, barY + 5.5); }
    void Key(const char* key) { ASSERT_TRUE(desktop->Xdotool(std::string("key ") + key)); }
    void Settle() { SleepMs(150); }

    void ExpectEnds(Program& program) {
        int code = -1;
        ASSERT_TRUE(program.WaitForExit(30, &code)) << "the dialog did not close";
        EXPECT_EQ(code, 0);
    }

    std::unique_ptr<Desktop> desktop;
    WindowGeometry window;
    DialogBaseUnits units;
    int originX = 0, originY = 0;
};

constexpr int kSizeBar[2] = {27, 111}, kCountBar[2] = {27, 44}, kSpeedBar[2] = {162, 44};

TEST_F(DialogOnX, ShowsTheTemplateCentredOnTheScreen) {
    auto dialog = Open();
    RECT client = PosixDialogUnitsToPixels(units, 0, 0, 296, 154);
    EXPECT_GE(window.width, client.right);
    EXPECT_GE(window.height, client.bottom);
    EXPECT_NEAR(window.x + window.width / 2, desktop->width() / 2, 2);
    EXPECT_NEAR(window.y + window.height / 2, desktop->height() / 2, 2);
    // Keep a picture of it for people to look at.
    const char* bin = getenv("CHIBI_BIN");
    std::string shot = std::string(bin ? bin : ".") + "/../e2e-dialog.png";
    if (system(("import -window root '" + shot + "' >/dev/null 2>&1").c_str()) != 0) {
    }
    Key("Escape");
    ExpectEnds(*dialog);
}

// The caption the window manager shows for a window.
std::string WindowName(unsigned long window) {
    std::string name;
    if (FILE* p = popen(("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) name += buffer;
        pclose(p);
    }
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Under an English locale the same dialog speaks English: the same size, the controls where
// they are in Japanese, and OK writes what it writes there.
TEST_F(DialogOnX, SpeaksEnglishUnderAnEnglishLocaleAndJapaneseUnderAJapaneseOne) {
    auto japanese = Open();
    const WindowGeometry inJapanese = window;
    EXPECT_EQ(WindowName(window.id), "ぽかぽか星時計 月森ちびキャラ  設定");
    Key("Escape");
    ExpectEnds(*japanese);

    auto dialog = Open("en_US.UTF-8");
    EXPECT_EQ(WindowName(window.id), "Pokapoka Star Clock Tsukimori Chibi-Chara  Settings");
    EXPECT_EQ(window.width, inJapanese.width);
    EXPECT_EQ(window.height, inJapanese.height);
    const char* bin = getenv("CHIBI_BIN");
    std::string shot = std::string(bin ? bin : ".") + "/../e2e-dialog-en.png";
    if (system(("import -window root '" + shot + "' >/dev/null 2>&1").c_str()) != 0) {
    }
    RightArrow(kCountBar[0], kCountBar[1]);  // 2
    Click(163 + 5, 98 + 5);                  // Desktop
    Settle();
    Click(227 + 25, 100 + 7);  // OK
    ExpectEnds(*dialog);
    EXPECT_EQ(ReadFile(SettingsPath()),
              "[Config]\r\nCheckSound=1\r\nGirlSize=1\r\nGirlNum=2\r\nBackground=0\r\nGirlSpeed=1\r\n");
}

TEST_F(DialogOnX, BarsStepAndPageAndOkWritesTheFiveKeysInOrder) {
    auto dialog = Open();
    // Every setting starts at 1 (there is no file yet).
    RightArrow(kSizeBar[0], kSizeBar[1]);  // 2, and the bar has the focus
    Key("End");                            // the right end: 10
    Settle();
    RightArrow(kSizeBar[0], kSizeBar[1]);  // a line step at 10 stays 10
    RightArrow(kCountBar[0], kCountBar[1]);
    Key("End");  // 50
    Settle();
    Click(kCountBar[0] + 30, kCountBar[1] + 5.5);  // the trough left of the thumb: a page left, 40
    Settle();
    RightArrow(kSpeedBar[0], kSpeedBar[1]);
    Key("End");  // 100
    Settle();
    Click(227 + 25, 100 + 7);  // OK
    ExpectEnds(*dialog);
    EXPECT_EQ(ReadFile(SettingsPath()),
              "[Config]\r\nCheckSound=1\r\nGirlSize=10\r\nGirlNum=40\r\nBackground=1\r\nGirlSpeed=100\r\n");
}

TEST_F(DialogOnX, PageStepsAndTheOtherControls) {
    WriteFile(SettingsPath(),
              "[Config]\r\nCheckSound=1\r\nGirlNum=45\r\nBackground=1\r\nGirlSize=5\r\nGirlSpeed=30\r\n");
    auto dialog = Open();
    LeftArrow(kCountBar[0], kCountBar[1]);   // 44
    RightArrow(kCountBar[0], kCountBar[1]);  // 45
    Key("Page_Down");                        // a page step from 45: 50
    LeftArrow(kSizeBar[0], kSizeBar[1]);     // 4
    RightArrow(kSizeBar[0], kSizeBar[1]);    // 5
    Key("Page_Up");                          // a page step left from 5: 1
    LeftArrow(kSpeedBar[0], kSpeedBar[1]);   // 29
    Key("Page_Up");                          // 19
    Key("Left");                             // 18
    Settle();
    Click(232 + 5, 78 + 5);      // the sound check box: unticked
    Click(163 + 5, 98 + 5);      // スクリーン
    Settle();
    Key("Return");  // the default button
    ExpectEnds(*dialog);
    EXPECT_EQ(ReadFile(SettingsPath()),
              "[Config]\r\nCheckSound=0\r\nGirlNum=50\r\nBackground=0\r\nGirlSize=1\r\nGirlSpeed=18\r\n");
}

TEST_F(DialogOnX, CancelAndEscapeWriteNothing) {
    const std::string stored = "[Config]\r\nCheckSound=1\r\nGirlNum=20\r\nBackground=1\r\nGirlSize=3\r\nGirlSpeed=40\r\n";
    for (const char* leave : {"Cancel", "Escape"}) {
        SCOPED_TRACE(leave);
        WriteFile(SettingsPath(), stored);
        auto dialog = Open();
        RightArrow(kCountBar[0], kCountBar[1]);
        Key("End");
        Click(232 + 5, 78 + 5);
        Click(163 + 5, 98 + 5);
        Settle();
        if (std::string(leave) == "Cancel") Click(227 + 25, 119 + 7);
        else Key("Escape");
        ExpectEnds(*dialog);
        EXPECT_EQ(ReadFile(SettingsPath()), stored);
    }
}

TEST_F(DialogOnX, ASecondSettingsProcessEndsAtOnceWhileTheFirstIsOpen) {
    auto first = Open();
    Program second({SaverBinary(), "/c"}, {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}, {"NO_AT_BRIDGE", "1"}});
    int code = -1;
    ASSERT_TRUE(second.WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(first->Running());
    Key("Escape");
    ExpectEnds(*first);
}

}  // namespace
