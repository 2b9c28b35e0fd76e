// With no configuration at all, the default install directory leads to the sheets and the sound
// that the build bundles under its data directory.
#include "platform/posix/paths.h"
#include "support/SaverHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}
}  // namespace

TEST(BundledAssets, TheDefaultInstallDirectoryFindsTheSheetsAndTheSound) {
    headless::Install(320, 240, 7);
    TestApp app;
    SaverWindow* window = CreateSaver();
    ASSERT_STREQ(window->installDir, "c:\\Program Files\\kumorine2");
    for (const char* relative : {"SSaver\\tgd\\8bit\\mofcb.tgd", "SSaver\\tgd\\8bit\\mofcb_m.tgd", "SSaver\\wave\\psx_mofu.wav"}) {
        const std::string path = PosixMapPath(window->BuildAssetPath(relative).text);
        EXPECT_TRUE(IsFile(path)) << path;
    }
    EXPECT_NE(window->imageSheet, nullptr);
    EXPECT_NE(window->maskSheet, nullptr);
    EXPECT_GT(window->sheetHeight, 0);
    ASSERT_EQ(headless::Sounds().size(), 1u);
    EXPECT_TRUE(headless::Sounds()[0].fileExists);
    EXPECT_TRUE(headless::SoundPlaying());
}
