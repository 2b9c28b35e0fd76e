// The settings dialog, run in-process on the headless back end: scripted gestures go through the
// dialog's modal loop and message map, and the results land in the settings file.
#include "app/SaverApp.h"
#include "platform/framework/dialog.h"
#include "platform/posix/headless.h"
#include "platform/posix/headless_dialog.h"
#include "platform/posix/user_dialog.h"
#include "platform/posix/user_input.h"
#include "res/resource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kKeys[] = {"CheckSound", "GirlNum", "Background", "GirlSize", "GirlSpeed"};

// Fixture for driving one dialog at a time. A test writes the starting settings with Store, hands
// Run a list of steps that end by closing the dialog, and then checks Stored or FileText. Key,
// Click and Scroll don't act when called: each returns a step, with its arguments captured by
// value because the call is over long before the step runs.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 1024 x 768 screen is what the template test's centring figures are worked out from.
        headless::Install(1024, 768);
        // "/c" is the switch Windows passes to a screen saver to ask for its settings. The tests
        // still open the dialog themselves, through Run.
        app.SetUpFromCommandLine(nullptr, "chibisaver /c", SW_SHOW);
    }

    // Writes through the app's own profile call, so the dialog reads the values back the way it
    // would in use. The map hands the keys over in alphabetical order, whatever order the test
    // lists them in.
    void Store(std::map<std::string, int> values) {
        for (auto& [key, value] : values) app.WriteProfileInt("Config", key.c_str(), value);
    }
    // The default of -999 marks a missing key. -1 would not do, since the dialog can save
    // Background as -1.
    int Stored(const char* key) { return (int)app.GetProfileInt("Config", key, -999); }
    std::string FileText() {
        // Opened in binary so that the \r\n line ends reach the comparison unchanged. A file that
        // can't be opened gives an empty string, not a failure.
        std::ifstream in(std::string(getenv("XDG_CONFIG_HOME")) + "/chibisaver/" + app.m_pszProfileName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the settings dialog; each step runs 10 ms of virtual time after the previous one,
    // while the dialog's loop waits for input.
    void Run(const std::vector<std::function<void()>>& steps) {
        // Times are absolute on the virtual clock, so counting starts from now: four steps run at
        // now + 10, 20, 30 and 40 ms. All are queued first, because the next call doesn't return
        // until the dialog closes. The last step therefore has to close it.
        uint64_t at = headless::Now();
        for (auto& step : steps) headless::At(at += 10, step);
        app.RunSettingsDialog(nullptr);
        EXPECT_EQ(headless::OpenDialog(), nullptr);
    }

    // Looks the control up in the dialog that is open at that moment, so this and the two readers
    // below belong inside a step.
    static HWND Item(int id) { return GetDlgItem(headless::OpenDialog(), id); }
    // SB_CTL, because each bar is a control of its own and not the scroll bar of a window's edge.
    static int BarPos(int id) { return GetScrollPos(Item(id), SB_CTL); }
    static int Checked(int id) { return (int)SendMessageA(Item(id), BM_GETCHECK, 0, 0); }
    static std::function<void()> Key(int vk) {
        // A press followed by its release, both within one step.
        return [vk] {
            PosixKeyInput(vk, true, false);
            PosixKeyInput(vk, false, false);
        };
    }
    static std::function<void()> Click(int id) {
        return [id] { headless::ClickDialogItem(id); };
    }
    static std::function<void()> Scroll(int id, int code, int thumb = 0) {
        return [=] { headless::ScrollDialogItem(id, code, thumb); };
    }

    // Built along with the fixture, before SetUp installs the headless screen.
    SaverApp app;
};

// The table fixes the ranges at 1 to 10 for size, 1 to 50 for count and 1 to 100 for speed, with a
// line worth 1 and a page worth 10. A page right from 45 thus gives 55 on the speed bar, but is
// held at 50 on the count bar. The thumb value counts only for drag and drop: the unknown code 9
// carries 77 and the bar stays at 30.
TEST_F(SettingsDialogTest, ScrollCodesMoveTheBarsWithinTheirRanges) {
    struct Case {
        const char* what;
        int bar;
        int start;
        int code;
        int thumb;
        int expected;
    } cases[] = {
        {"size bar at 10, line right", IDC_SIZE_BAR, 10, SB_LINERIGHT, 0, 10},
        {"size bar, line left", IDC_SIZE_BAR, 4, SB_LINELEFT, 0, 3},
        {"count bar at 1, line left", IDC_COUNT_BAR, 1, SB_LINELEFT, 0, 1},
        {"count bar at 45, page right", IDC_COUNT_BAR, 45, SB_PAGERIGHT, 0, 50},
        {"speed bar at 45, page right", IDC_SPEED_BAR, 45, SB_PAGERIGHT, 0, 55},
        {"size bar at 5, page left", IDC_SIZE_BAR, 5, SB_PAGELEFT, 0, 1},
        {"count bar at 5, page left", IDC_COUNT_BAR, 5, SB_PAGELEFT, 0, 1},
        {"speed bar at 5, page left", IDC_SPEED_BAR, 5, SB_PAGELEFT, 0, 1},
        {"size bar, right end", IDC_SIZE_BAR, 3, SB_RIGHT, 0, 10},
        {"count bar, right end", IDC_COUNT_BAR, 3, SB_RIGHT, 0, 50},
        {"speed bar, right end", IDC_SPEED_BAR, 3, SB_RIGHT, 0, 100},
        {"size bar, left end", IDC_SIZE_BAR, 7, SB_LEFT, 0, 1},
        {"count bar, left end", IDC_COUNT_BAR, 30, SB_LEFT, 0, 1},
        {"speed bar, left end", IDC_SPEED_BAR, 99, SB_LEFT, 0, 1},
        {"end of scroll", IDC_COUNT_BAR, 30, SB_ENDSCROLL, 0, 30},
        {"an unknown code", IDC_SPEED_BAR, 30, 9, 77, 30},
        {"drag", IDC_SPEED_BAR, 30, SB_THUMBTRACK, 77, 77},
        {"drop", IDC_SPEED_BAR, 30, SB_THUMBPOSITION, 64, 64},
        {"drop beyond the count bar's range", IDC_COUNT_BAR, 30, SB_THUMBPOSITION, 80, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three keys are written for every case, since the OK of the case before has saved its
        // own results. The bars not under test start at 2.
        Store({{"GirlSize", c.bar == IDC_SIZE_BAR ? c.start : 2},
               {"GirlNum", c.bar == IDC_COUNT_BAR ? c.start : 2},
               {"GirlSpeed", c.bar == IDC_SPEED_BAR ? c.start : 2}});
        int before = -1, after = -1;
        // The first read shows that the stored value reached the bar, the second what the scroll
        // did before OK. Capturing locals by reference is fine here, as Run returns only after the
        // last step.
        Run({[&] { before = BarPos(c.bar); }, Scroll(c.bar, c.code, c.thumb), [&] { after = BarPos(c.bar); },
             Click(IDOK)});
        EXPECT_EQ(before, c.start);
        EXPECT_EQ(after, c.expected);
        const char* key = c.bar == IDC_SIZE_BAR ? "GirlSize" : c.bar == IDC_COUNT_BAR ? "GirlNum" : "GirlSpeed";
        EXPECT_EQ(Stored(key), c.expected);
    }
}

// Numbers are held to the bar's range, so a GirlSize of 0 shows as 1 and 25 as 10. The sound box
// is ticked for exactly 1: both -1 and 3 show it clear and save 0. A Background of 2 selects
// neither radio button, and OK then saves -1.
TEST_F(SettingsDialogTest, StoredValuesOutsideTheControlsShowHeldAndSaveAsShown) {
    struct Case {
        std::map<std::string, int> stored;
        int sizeBar, countBar, speedBar, sound, screen, black;
        std::map<std::string, int> saved;
    } cases[] = {
        {{{"GirlSize", 0}, {"GirlNum", 0}, {"GirlSpeed", 0}, {"CheckSound", -1}, {"Background", 2}},
         1, 1, 1, BST_UNCHECKED, 0, 0,
         {{"GirlSize", 1}, {"GirlNum", 1}, {"GirlSpeed", 1}, {"CheckSound", 0}, {"Background", -1}}},
        {{{"GirlSize", 25}, {"GirlNum", 51}, {"GirlSpeed", 1000}, {"CheckSound", 3}, {"Background", 0}},
         10, 50, 100, BST_UNCHECKED, 1, 0,
         {{"GirlSize", 10}, {"GirlNum", 50}, {"GirlSpeed", 100}, {"CheckSound", 0}, {"Background", 0}}},
        {{{"GirlSize", 4}, {"GirlNum", 20}, {"GirlSpeed", 60}, {"CheckSound", 1}, {"Background", 1}},
         4, 20, 60, BST_CHECKED, 0, 1,
         {{"GirlSize", 4}, {"GirlNum", 20}, {"GirlSpeed", 60}, {"CheckSound", 1}, {"Background", 1}}},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        // Filled while the dialog is open, because the controls are gone once Run returns. The
        // order must match the expected list below.
        std::vector<int> shown;
        Run({[&] {
                 shown = {BarPos(IDC_SIZE_BAR), BarPos(IDC_COUNT_BAR), BarPos(IDC_SPEED_BAR),
                          Checked(IDC_CHECK_SOUND), Checked(IDC_RADIO_SCREEN), Checked(IDC_RADIO_BLACK)};
             },
             Click(IDOK)});
        EXPECT_EQ(shown, (std::vector<int>{c.sizeBar, c.countBar, c.speedBar, c.sound, c.screen, c.black}));
        for (auto& [key, value] : c.saved) EXPECT_EQ(Stored(key.c_str()), value) << key;
    }
}

// Nothing is stored beforehand, so the order in the file is the dialog's own. The page right takes
// the count from 1 to 11, and the click turns the sound from 1 to 0.
TEST_F(SettingsDialogTest, OkWritesTheFiveKeysInItsOrder) {
    Run({Scroll(IDC_COUNT_BAR, SB_PAGERIGHT), Click(IDC_CHECK_SOUND), Click(IDC_RADIO_SCREEN), Click(IDOK)});
    // A fresh file: every setting was missing, so each read gave 1.
    EXPECT_EQ(FileText(), "[Config]\r\nCheckSound=0\r\nGirlSize=1\r\nGirlNum=11\r\nBackground=0\r\nGirlSpeed=1\r\n");
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxWriteNothing) {
    struct Case {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"Cancel", Click(IDCANCEL)},
        {"Escape", Key(VK_ESCAPE)},
        {"close box", [] { headless::CloseDialog(); }},
    };
    // Stored once for all three cases, since each way out has to leave the file as it found it.
    Store({{"GirlSize", 3}, {"GirlNum", 7}, {"GirlSpeed", 40}, {"CheckSound", 1}, {"Background", 1}});
    std::string before = FileText();
    // Without this check a missing file would read as empty both times and the comparison would
    // pass on nothing.
    ASSERT_NE(before, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every edit changes a value (size 3 to 10, speed 40 to 30, sound off, Background to the
        // screen), so a stray save would show up in the file.
        Run({Scroll(IDC_SIZE_BAR, SB_RIGHT), Scroll(IDC_SPEED_BAR, SB_PAGELEFT), Click(IDC_CHECK_SOUND),
             Click(IDC_RADIO_SCREEN), c.leave});
        EXPECT_EQ(FileText(), before);
    }
}

TEST_F(SettingsDialogTest, KeysWorkTheDialogLikeThePlatformsDialogManager) {
    Store({{"CheckSound", 0}, {"GirlNum", 9}});
    int focusAtStart = 0, afterTabs = 0;
    // Two tabs lead from OK past Cancel to the sound box. Return then presses OK, which saves the
    // ticked box; the count of 9 must come through untouched.
    Run({[&] { focusAtStart = GetDlgCtrlID(GetFocus()); }, Key(VK_TAB), Key(VK_TAB),
         [&] { afterTabs = GetDlgCtrlID(GetFocus()); },
         Key(VK_SPACE),  // ticks the focused check box
         Key(VK_TAB),    // the tab order wraps round to OK
         Key(VK_RETURN)});
    EXPECT_EQ(focusAtStart, IDOK) << "the first tab stop takes the focus";
    EXPECT_EQ(afterTabs, IDC_CHECK_SOUND);
    EXPECT_EQ(Stored("CheckSound"), 1);
    EXPECT_EQ(Stored("GirlNum"), 9);
}

// Starts from a Background of 2, where neither button is selected, so the first click has nothing
// to clear and the second has to clear the first.
TEST_F(SettingsDialogTest, RadioClicksSelectOneButtonOfTheGroup) {
    Store({{"Background", 2}});
    std::vector<int> afterBlack, afterScreen;
    Run({Click(IDC_RADIO_BLACK), [&] { afterBlack = {Checked(IDC_RADIO_SCREEN), Checked(IDC_RADIO_BLACK)}; },
         Click(IDC_RADIO_SCREEN), [&] { afterScreen = {Checked(IDC_RADIO_SCREEN), Checked(IDC_RADIO_BLACK)}; },
         Click(IDOK)});
    EXPECT_EQ(afterBlack, (std::vector<int>{0, 1}));
    EXPECT_EQ(afterScreen, (std::vector<int>{1, 0}));
    EXPECT_EQ(Stored("Background"), 0);
}

TEST_F(SettingsDialogTest, TheDialogFollowsItsTemplate) {
    // The template as the Windows build shows it to a Japanese user.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    std::string caption;
    RECT okRect{}, dialogRect{}, placed{};
    DWORD style = 0;
    int controls = 0;
    Run({[&] {
             HWND d = headless::OpenDialog();
             char text[128];
             GetWindowTextA(d, text, sizeof text);
             caption = text;
             style = (DWORD)GetWindowLongA(d, GWL_STYLE);
             GetClientRect(d, &dialogRect);
             GetWindowRect(d, &placed);
             GetWindowRect(Item(IDOK), &okRect);
             // Walks the dialog's direct children, so labels count as well as the controls a user
             // can work.
             for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
         },
         Click(IDCANCEL)});
    EXPECT_EQ(caption, "ぽかぽか星時計 月森ちびキャラ  設定");
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(controls, 18);
    DialogBaseUnits u = PosixDialogBaseUnits("ＭＳ Ｐゴシック", 9);
    // Template units turned into pixels: a quarter of the base width across, an eighth of the base
    // height down. Adding half the divisor rounds to the nearest pixel.
    EXPECT_EQ(dialogRect.right, (296 * u.x + 2) / 4);
    EXPECT_EQ(dialogRect.bottom, (154 * u.y + 4) / 8);
    // The two edges are rounded separately and then subtracted, which can differ from rounding the
    // 50-unit width. With a base width of 5, the edges fall at 346 and 284, giving 62, where the
    // width alone would give 63.
    EXPECT_EQ(okRect.right - okRect.left, (277 * u.x + 2) / 4 - (227 * u.x + 2) / 4);
    // At the template's origin and without an owner: centred on the screen.
    EXPECT_EQ(placed.left, (1024 - dialogRect.right) / 2);
    EXPECT_EQ(placed.top, (768 - dialogRect.bottom) / 2);
    // The button's template offset is measured here from the window's edge, so the window's left
    // edge must also be the client area's.
    EXPECT_EQ(okRect.left - placed.left, (227 * u.x + 2) / 4);
}

// The dialog speaks the locale's language: Japanese for a Japanese one, English for any other.
// The locale's category of messages is the first of LC_ALL, LC_MESSAGES and LANG that is set.
// Only the texts differ: the same controls, ids, styles and rectangles in the same order.
TEST_F(SettingsDialogTest, TheDialogSpeaksJapaneseUnderAJapaneseLocaleAndEnglishUnderAnyOther) {
    // A copy of what is compared, since the window handles are dead by the time Run returns.
    struct Control {
        int id;
        DWORD style;
        RECT rect;
        std::string text;
    };
    // Opens the dialog, records its caption and its controls in child order, and leaves by Cancel
    // so that no settings are written.
    auto Open = [&](std::string* caption) {
        std::vector<Control> controls;
        Run({[&] {
                 HWND d = headless::OpenDialog();
                 char text[128];
                 GetWindowTextA(d, text, sizeof text);
                 *caption = text;
                 for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                     Control control{GetDlgCtrlID(c), (DWORD)GetWindowLongA(c, GWL_STYLE), {}, {}};
                     GetWindowRect(c, &control.rect);
                     GetWindowTextA(c, text, sizeof text);
                     control.text = text;
                     controls.push_back(control);
                 }
             },
             Click(IDCANCEL)});
        return controls;
    };
    const char kJapanese[] = "ぽかぽか星時計 月森ちびキャラ  設定";
    const char kEnglish[] = "Pokapoka Star Clock Tsukimori Chibi-Chara  Settings";
    // nullptr means the variable is unset. An empty string counts as unset too: in the last row
    // both empty values are passed over and LANG decides. A set value ends the search even when it
    // isn't Japanese, as with "C" in LC_ALL above two Japanese settings.
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* caption;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", kJapanese},
        {nullptr, nullptr, "en_US.UTF-8", kEnglish},
        {nullptr, nullptr, "C.UTF-8", kEnglish},
        {nullptr, nullptr, "POSIX", kEnglish},
        {nullptr, nullptr, nullptr, kEnglish},
        {nullptr, nullptr, "ja", kJapanese},
        {nullptr, "ja_JP.eucJP", "en_US.UTF-8", kJapanese},
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", kEnglish},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", kEnglish},
        {"ja_JP.UTF-8", "en_US.UTF-8", "C", kJapanese},
        {"", "", "ja_JP.UTF-8", kJapanese},
    };
    std::vector<Control> japanese;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {c.all, c.messages, c.lang};
        // Each variable is set or removed for every case, because the environment carries over and
        // a leftover LC_ALL would outrank the other two. The same app serves all the cases, so the
        // language has to be chosen each time the dialog opens.
        for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        std::string caption;
        std::vector<Control> controls = Open(&caption);
        EXPECT_EQ(caption, c.caption);
        // Stops the test on a wrong count, as the code below indexes both lists without further
        // checks.
        ASSERT_EQ(controls.size(), 18u);
        // Compares pointers, not text, which works because the table holds the addresses of these
        // two arrays. The first case is Japanese, so the reference list is filled before an
        // English dialog is compared with it.
        if (japanese.empty() && c.caption == kJapanese) japanese = controls;
        if (c.caption == kEnglish) {
            EXPECT_EQ(controls[1].text, "Cancel");
            EXPECT_EQ(controls[2].text, "Sound");
        } else {
            EXPECT_EQ(controls[1].text, "ｷｬﾝｾﾙ");
            EXPECT_EQ(controls[2].text, "音を出す");
        }
        for (size_t i = 0; i < controls.size() && !japanese.empty(); ++i) {
            EXPECT_EQ(controls[i].id, japanese[i].id) << i;
            EXPECT_EQ(controls[i].style, japanese[i].style) << i;
            // These are screen coordinates, so equal rectangles also mean that the dialog itself
            // opened in the same place.
            const RECT &a = controls[i].rect, &b = japanese[i].rect;
            EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) << i;
        }
    }
}

}  // namespace
