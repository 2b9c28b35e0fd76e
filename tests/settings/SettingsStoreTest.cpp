// The five settings, the install directory and the paths built from it, seen through the saver
// window as saver mode makes it.
#include "platform/posix/paths.h"
#include "support/SaverHarness.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

const char kProductFile[] = "ぽかぽか星時計 月森ちびキャラ.INI";
const char kSettingsFile[] = "chibisaver.INI";  // TestApp is named like the saver

void WriteProfileFile(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteBytes(PosixWindowsDirectory() + "/" + name, text));
}

void RemoveFile(const std::string& name) { remove((PosixWindowsDirectory() + "/" + name).c_str()); }

// Member order matters: Read and the braced expected values fill it by position, so {0, 7, 0, 2,
// 40} means sound 0, count 7, background 0, size 2, speed 40.
struct Settings {
    int CheckSound, GirlNum, Background, GirlSize, GirlSpeed;
};

Settings Read(const SaverWindow& w) { return {w.CheckSound, w.GirlNum, w.Background, w.GirlSize, w.GirlSpeed}; }

void ExpectSettings(const Settings& got, const Settings& want) {
    EXPECT_EQ(got.CheckSound, want.CheckSound);
    EXPECT_EQ(got.GirlNum, want.GirlNum);
    EXPECT_EQ(got.Background, want.Background);
    EXPECT_EQ(got.GirlSize, want.GirlSize);
    EXPECT_EQ(got.GirlSpeed, want.GirlSpeed);
}

// A saver window as saver mode constructs it, without its platform window.
std::unique_ptr<SaverWindow> Construct() {
    // Constructing a window leaves the product file's name in the application object, so the
    // settings file's name has to be put back before each construction; otherwise a second window
    // would read its settings from the product file.
    AfxGetApp()->m_pszProfileName = kSettingsFile;
    return std::make_unique<SaverWindow>();
}

const char kSheet[] = "SSaver\\tgd\\8bit\\mofcb.tgd";
const char kMask[] = "SSaver\\tgd\\8bit\\mofcb_m.tgd";
const char kSound[] = "SSaver\\wave\\psx_mofu.wav";

}  // namespace

TEST(SettingsStore, NoFileOrNoConfigSectionGivesFiveOnes) {
    headless::Install(640, 480);
    TestApp app;
    // A null entry means no file at all. The last three hold GirlNum=5 where it must not count: in
    // another section, in one whose name merely starts with Config, and ahead of the section line.
    const char* files[] = {nullptr, "", "[Other]\r\nGirlNum=5\r\n", "[Configuration]\r\nGirlNum=5\r\n",
                           "GirlNum=5\r\n[Config]\r\n"};
    for (const char* file : files) {
        SCOPED_TRACE(file ? file : "<no file>");
        RemoveFile(kSettingsFile);
        if (file) WriteProfileFile(kSettingsFile, file);
        ExpectSettings(Read(*Construct()), {1, 1, 1, 1, 1});
    }
}

TEST(SettingsStore, SaverModeReadsTheSettingsFileAndEndsOnTheProductFile) {
    headless::Install(640, 480);
    TestApp app;
    // The first lines bend the plain form: lower-case names, blanks round the equals sign, a
    // quoted number, text after the number. The values still come out as 0, 7 and 0.
    WriteProfileFile(kSettingsFile,
               "[config]\r\n checksound = 0\r\nGirlNum=\"7\"\r\nBackground=0 ; desktop\r\nGirlSize=2\r\nGirlSpeed=40\r\n");
    // The product file's keys must not leak into the settings.
    WriteProfileFile(kProductFile, "[Config]\r\nGirlNum=33\r\nGirlSize=9\r\nInstallDirectory=x\r\n");
    auto w = Construct();
    ExpectSettings(Read(*w), {0, 7, 0, 2, 40});
    EXPECT_STREQ(AfxGetApp()->m_pszProfileName, kProductFile);
    // With no installer file written, the default directory replaces x in place, and the two other
    // keys stay as they were.
    EXPECT_EQ(ReadBytes(PosixWindowsDirectory() + "/" + kProductFile),
              "[Config]\r\nGirlNum=33\r\nGirlSize=9\r\nInstallDirectory=c:\\Program Files\\kumorine2\r\n");
}

TEST(SettingsStore, ADialogStyleWriteListsTheKeysInWriteOrder) {
    headless::Install(640, 480);
    TestApp app;
    app.m_pszProfileName = kSettingsFile;
    app.WriteProfileInt("Config", "CheckSound", 0);
    app.WriteProfileInt("Config", "GirlSize", 10);
    app.WriteProfileInt("Config", "GirlNum", 50);
    app.WriteProfileInt("Config", "Background", -1);
    app.WriteProfileInt("Config", "GirlSpeed", 100);
    EXPECT_EQ(ReadBytes(PosixWindowsDirectory() + "/" + kSettingsFile),
              "[Config]\r\nCheckSound=0\r\nGirlSize=10\r\nGirlNum=50\r\nBackground=-1\r\nGirlSpeed=100\r\n");
    ExpectSettings(Read(*Construct()), {0, 50, -1, 10, 100});
}

TEST(SettingsStore, WithoutAnInstallerFileTheDefaultDirectoryIsRecordedAndUsed) {
    headless::Install(640, 480);
    TestApp app;
    auto w = Construct();
    EXPECT_EQ(ReadBytes(PosixWindowsDirectory() + "/" + kProductFile),
              "[Config]\r\nInstallDirectory=c:\\Program Files\\kumorine2\r\n");
    EXPECT_STREQ(w->installDir, "c:\\Program Files\\kumorine2");
    EXPECT_EQ(w->endsInBackslash, 0);
    EXPECT_STREQ(w->BuildAssetPath(kSheet).text, "c:\\Program Files\\kumorine2\\SSaver\\tgd\\8bit\\mofcb.tgd");
}

// A directory longer than the 200-character buffer is cut to its first 200 characters.
TEST(SettingsStore, InstallerDirectoriesAndTheAssetPathsBuiltFromThem) {
    headless::Install(640, 480);
    TestApp app;
    // 3 + 240 = 243 characters, so the cut at 200 shows.
    const std::string longDir = "d:\\" + std::string(240, 'x');
    // The mask path shows the joining rule: a backslash is put between unless the directory ends
    // in one. The drive root is therefore joined as it is, a Unix path still gets a backslash, and
    // an empty value, written as a pair of quotes, leaves a path that begins with one.
    const struct {
        const char* name;
        std::string installer;  // the installer file's value; empty: no installer file
        std::string dir;
        int endsInBackslash;
        std::string mask;
    } cases[] = {
        {"no installer file", "", "c:\\Program Files\\kumorine2", 0,
         "c:\\Program Files\\kumorine2\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"drive root", "D:\\", "D:\\", 1, "D:\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"trailing backslash", "e:\\Games\\kumo\\", "e:\\Games\\kumo\\", 1, "e:\\Games\\kumo\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"plain", "e:\\Games\\kumo", "e:\\Games\\kumo", 0, "e:\\Games\\kumo\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"empty value", "\"\"", "", 0, "\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"quoted with blanks", "  \"C:\\Kumo Rine\"  ", "C:\\Kumo Rine", 0, "C:\\Kumo Rine\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"Unix directory", "/opt/kumorine2", "/opt/kumorine2", 0, "/opt/kumorine2\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
        {"too long", longDir, longDir.substr(0, 200), 0, longDir.substr(0, 200) + "\\SSaver\\tgd\\8bit\\mofcb_m.tgd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go, because the product file would otherwise still hold the directory
        // recorded by the previous case.
        RemoveFile("KUMORINE2.INI");
        RemoveFile(kProductFile);
        if (!c.installer.empty()) WriteProfileFile("KUMORINE2.INI", "[Config]\r\n.\\InstallDirectory=" + c.installer + "\r\n");
        auto w = Construct();
        EXPECT_EQ(std::string(w->installDir), c.dir);
        EXPECT_EQ(w->endsInBackslash, c.endsInBackslash);
        EXPECT_EQ(std::string(w->BuildAssetPath(kMask).text), c.mask);
        char recorded[300];
        // The default ? tells a missing entry from an empty one, and 300 bytes leave room to
        // notice a recorded directory longer than 200 characters.
        GetPrivateProfileStringA("Config", "InstallDirectory", "?", recorded, sizeof recorded, kProductFile);
        EXPECT_EQ(std::string(recorded), c.dir);
    }
}

TEST(SettingsStore, AFailedProductWriteFallsBackToTheDefault) {
    headless::Install(640, 480);
    TestApp app;
    WriteProfileFile("KUMORINE2.INI", "[Config]\r\n.\\InstallDirectory=e:\\elsewhere\r\n");
    // A directory where the product file should be: it can be neither written nor read.
    ASSERT_EQ(mkdir((PosixWindowsDirectory() + "/" + kProductFile).c_str(), 0700), 0);
    // The installer names another directory, yet the default is used: a directory that could not
    // be recorded in the product file does not take effect.
    auto w = Construct();
    EXPECT_STREQ(w->installDir, "c:\\Program Files\\kumorine2");
}

// Hand-edited values out of range: GirlSize is held to 1..10 and to what fits the screen, GirlNum
// to the 50 slots; the others pass as read.
TEST(SettingsStore, OutOfRangeValuesAreClampedWhereTheSceneNeedsIt) {
    headless::Install(320, 240);
    TestApp app;
    // Keys a case leaves out read as 1. GirlNum is held from above alone, so 99 becomes 50 while 0
    // and -4 pass. On this screen the size limit is 5, so 6 and 11 both end there and 5 is
    // unchanged.
    const struct {
        const char* file;
        Settings want;
    } cases[] = {
        {"GirlNum=99\r\nGirlSize=0", {1, 50, 1, 1, 1}},
        {"GirlNum=51\r\nGirlSize=-3", {1, 50, 1, 1, 1}},
        {"GirlNum=50\r\nGirlSize=11", {1, 50, 1, 5, 1}},  // 10, then down to what fits 320 x 240
        {"GirlNum=0\r\nGirlSize=6", {1, 0, 1, 5, 1}},
        {"GirlNum=-4\r\nGirlSize=5", {1, -4, 1, 5, 1}},
        {"CheckSound=2\r\nBackground=-1\r\nGirlSpeed=0", {2, 1, -1, 1, 0}},
        {"GirlSpeed=100000\r\nBackground=7", {1, 1, 7, 1, 100000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteProfileFile(kSettingsFile, std::string("[Config]\r\n") + c.file + "\r\n");
        ExpectSettings(Read(*Construct()), c.want);
    }
}

TEST(SettingsStore, TheLargestSizeStaysOnALargeScreen) {
    headless::Install(640, 480);
    TestApp app;
    WriteProfileFile(kSettingsFile, "[Config]\r\nGirlSize=11\r\n");
    // The same 11 gives 5 on the 320 x 240 screen of the case above; here the upper limit of 10 is
    // what holds it.
    EXPECT_EQ(Construct()->GirlSize, 10);
}

class LoopingSound : public ::testing::TestWithParam<int> {};

// Only CheckSound exactly 1 starts the sound: asynchronous, looping, silent when unplayable.
TEST_P(LoopingSound, PlaysOnlyWhenCheckSoundIsOne) {
    headless::Install(320, 240);
    TestApp app;
    WriteProfileFile(kSettingsFile, "[Config]\r\nCheckSound=" + std::to_string(GetParam()) + "\r\n");
    // CreateSaver, unlike Construct, does not set the profile name, and the window reads its
    // settings while it is constructed.
    app.m_pszProfileName = kSettingsFile;
    CreateSaver();
    // A reference, so the entry added by the stop further down shows up in it too.
    const auto& sounds = headless::Sounds();
    if (GetParam() != 1) {
        EXPECT_TRUE(sounds.empty());
        return;
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].path, PosixMapPath(std::string("c:\\Program Files\\kumorine2\\") + kSound));
    EXPECT_NE(sounds[0].path.find("/drive_c/Program Files/kumorine2/SSaver/wave/psx_mofu.wav"), std::string::npos);
    EXPECT_EQ(sounds[0].flags, (DWORD)(SND_ASYNC | SND_NODEFAULT | SND_LOOP));
    EXPECT_EQ(sounds[0].at, 0u);

    // A key stops it before the window closes.
    headless::At(100, [] { PosixKeyInput('A', true, false); });
    // The limit of 1000 lies well past the key at 100, so reaching it would mean the key did not
    // end the run.
    SaverRunResult r = RunLoop(1000);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(sounds.size(), 2u);
    // Stopping is recorded as a second entry with an empty path.
    EXPECT_EQ(sounds[1].path, "");
    EXPECT_EQ(sounds[1].at, 100u);
}

// 2 is included because a plain non-zero test would wrongly play the sound for it.
INSTANTIATE_TEST_SUITE_P(CheckSound, LoopingSound, ::testing::Values(0, 1, 2));
