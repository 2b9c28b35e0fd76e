// The first scene: while a user has no settings file of her own, the profile reads see the
// initial one of its name, and from the first write on they see only hers.
#include "platform/posix/paths.h"
#include "platform/win32.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char kInitial[] = "[Config]\r\nCheckSound=1\r\nGirlSize=2\r\nGirlNum=12\r\nBackground=0\r\nGirlSpeed=40\r\n";
const char* const kKeys[] = {"CheckSound", "GirlNum", "Background", "GirlSize", "GirlSpeed"};

class InitialSettings : public ::testing::Test {
protected:
    void SetUp() override {
        windows = PosixWindowsDirectory();
        initial = windows + "/initial";
        ASSERT_EQ(mkdir(initial.c_str(), 0700), 0);
        ASSERT_TRUE(WriteBytes(initial + "/chibisaver.INI", kInitial));
        setenv("CHIBI_INITIAL_SETTINGS", initial.c_str(), 1);
    }

    // The five settings as the saver reads them: 1 for a missing key.
    std::vector<int> Read() {
        std::vector<int> values;
        for (const char* key : kKeys) values.push_back((int)GetPrivateProfileIntA("Config", key, 1, "chibisaver.INI"));
        return values;
    }

    std::string User() const { return windows + "/chibisaver.INI"; }

    std::string windows, initial;
};

const std::vector<int> kDefaults = {1, 1, 1, 1, 1};
const std::vector<int> kFirstScene = {1, 12, 0, 2, 40};

TEST_F(InitialSettings, ANewUserReadsTheFirstSceneAndHerFirstWriteMakesAFileOfHerOwn) {
    EXPECT_EQ(Read(), kFirstScene);
    // Other files of the Windows directory have no initial copy: they read as missing.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "GirlNum", 1, "other.INI"), 1u);

    // The dialog's OK writes all five; a single write already makes the file hers, so a key it
    // lacks reads as 1, not as the first scene's.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "GirlNum", "7", "chibisaver.INI"));
    EXPECT_EQ(ReadBytes(User()), "[Config]\r\nGirlNum=7\r\n");
    EXPECT_EQ(Read(), (std::vector<int>{1, 7, 1, 1, 1}));
    EXPECT_EQ(ReadBytes(initial + "/chibisaver.INI"), kInitial);
}

TEST_F(InitialSettings, AFileTheUserHasIsReadAsItIsEvenWhenItCannotBeRead) {
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<int> expected;
    } cases[] = {
        {"one key", [&] { WriteBytes(User(), "[Config]\nGirlNum=30\n"); }, {1, 30, 1, 1, 1}},
        {"empty", [&] { WriteBytes(User(), ""); }, kDefaults},
        {"another section only", [&] { WriteBytes(User(), "[Other]\nGirlNum=30\n"); }, kDefaults},
        {"a directory in its place", [&] { mkdir(User().c_str(), 0700); }, kDefaults},
        {"a dangling link", [&] { symlink("/nonexistent/chibisaver.INI", User().c_str()); }, kDefaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(Read(), c.expected);
        ASSERT_EQ(system(("rm -rf '" + User() + "'").c_str()), 0);
    }
}

TEST_F(InitialSettings, WithoutAUsableInitialFileEverySettingIsItsDefault) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"none chosen", [] { setenv("CHIBI_INITIAL_SETTINGS", "", 1); }},
        {"a directory without the file", [&] { unlink((initial + "/chibisaver.INI").c_str()); }},
        {"damaged", [&] { WriteBytes(initial + "/chibisaver.INI", std::string("\x01\xff[Con\0fig\r\nGirl", 16)); }},
        {"a directory in its place",
         [&] { unlink((initial + "/chibisaver.INI").c_str()), mkdir((initial + "/chibisaver.INI").c_str(), 0700); }},
        // A run in a Windows directory of its own, as the recorder makes, means exactly its files.
        {"the Windows directory overridden", [&] { SetWindowsDirectoryOverride(windows + "/run"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(Read(), kDefaults);
        SetWindowsDirectoryOverride("");
        ASSERT_EQ(system(("rm -rf '" + initial + "/chibisaver.INI'").c_str()), 0);
        WriteBytes(initial + "/chibisaver.INI", kInitial);
        setenv("CHIBI_INITIAL_SETTINGS", initial.c_str(), 1);
    }
    EXPECT_EQ(Read(), kFirstScene);
}

// Unless told otherwise, the initial file is the one in the data directory, which the build and
// the package ship.
TEST(InitialSettingsShipped, TheDataDirectoryShipsTheFirstScene) {
    unsetenv("CHIBI_INITIAL_SETTINGS");
    EXPECT_EQ(PosixInitialSettingsDirectory(), PosixDataDirectory());
    EXPECT_EQ(ReadBytes(PosixDataDirectory() + "/chibisaver.INI"), kInitial);
    EXPECT_EQ(GetPrivateProfileIntA("Config", "GirlNum", 1, "chibisaver.INI"), 12u);
}

}  // namespace
