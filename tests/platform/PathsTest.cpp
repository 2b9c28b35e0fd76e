// Where Windows names land on Linux: the Windows directory, drive letters, profile file names.
#include "platform/posix/paths.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

TEST(Paths, DosPathsMapUnderTheDataDirectory) {
    const std::string data = PosixDataDirectory();
    const struct {
        const char* dos;
        std::string mapped;
    } cases[] = {
        {"c:\\Program Files\\kumorine2\\SSaver\\tgd\\8bit\\mofcb.tgd",
         data + "/drive_c/Program Files/kumorine2/SSaver/tgd/8bit/mofcb.tgd"},
        {"C:\\", data + "/drive_c/"},
        {"D:\\SSaver\\wave\\psx_mofu.wav", data + "/drive_d/SSaver/wave/psx_mofu.wav"},
        {"Z:relative\\x", data + "/drive_z/relative/x"},
        {"c:\\..\\..\\etc\\passwd", data + "/drive_c/etc/passwd"},
        {"c:\\a\\.\\b\\..\\c\\\\d", data + "/drive_c/a/c/d"},
        {"c:", data + "/drive_c/"},
        {"/opt/kumorine2\\SSaver\\x.wav", "/opt/kumorine2/SSaver/x.wav"},
        {"/usr/share/x", "/usr/share/x"},
        {"sub\\x.ini", "sub/x.ini"},
        {"x.ini", "x.ini"},
        {"1:\\x", "1:/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PosixMapPath(c.dos), c.mapped) << c.dos;
}

TEST(Paths, ProfileNamesWithoutDirectoryLieInTheWindowsDirectory) {
    const std::string windows = PosixWindowsDirectory();
    EXPECT_EQ(PosixProfilePath("KUMORINE2.INI"), windows + "/KUMORINE2.INI");
    EXPECT_EQ(PosixProfilePath("ぽかぽか星時計 月森ちびキャラ.INI"), windows + "/ぽかぽか星時計 月森ちびキャラ.INI");
    EXPECT_EQ(PosixProfilePath(".\\local.ini"), "./local.ini");
    EXPECT_EQ(PosixProfilePath("c:\\x.ini"), PosixDataDirectory() + "/drive_c/x.ini");
    EXPECT_EQ(PosixProfilePath("/etc/x.ini"), "/etc/x.ini");
}

TEST(Paths, TheWindowsDirectoryIsMadePrivateUnderXdgConfigHome) {
    char base[] = "/tmp/chibi-xdg-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string config = std::string(base) + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(PosixWindowsDirectory(), config + "/chibisaver");
    struct stat st;
    ASSERT_EQ(stat((config + "/chibisaver").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A relative XDG_CONFIG_HOME does not count: $HOME/.config does.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", base, 1);
    EXPECT_EQ(PosixWindowsDirectory(), std::string(base) + "/.config/chibisaver");
    ASSERT_EQ(stat((std::string(base) + "/.config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SetWindowsDirectoryOverride(base);
    EXPECT_EQ(PosixWindowsDirectory(), base);
    SetWindowsDirectoryOverride("");
    EXPECT_EQ(system(("rm -rf '" + std::string(base) + "'").c_str()), 0);
}

// Without HOME the home directory comes from the password database, never from a shared directory
// such as /tmp; a settings directory that another user could change is refused, so that reads give
// the defaults and no write lands there.
TEST(Paths, TheWindowsDirectoryIsNeverOneThatOthersCanChange) {
    char base[] = "/tmp/chibi-home-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string saveHome = getenv("HOME") ? getenv("HOME") : "";
    const std::string saveConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string dir = PosixWindowsDirectory();
    EXPECT_EQ(dir.rfind(std::string(pw->pw_dir), 0), 0u) << dir;
    EXPECT_EQ(dir.find("/tmp/.config"), std::string::npos) << dir;

    const std::string config = std::string(base) + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_EQ(PosixWindowsDirectory(), config + "/chibisaver");
    // Writable by all, by its group alone, or by others alone.
    for (mode_t mode : {0777, 0770, 0720, 0703}) {
        SCOPED_TRACE(testing::Message() << std::oct << "mode 0" << mode);
        ASSERT_EQ(chmod((config + "/chibisaver").c_str(), mode), 0);
        EXPECT_EQ(PosixWindowsDirectory(), "");
        EXPECT_EQ(PosixProfilePath("chibisaver.INI"), "");
        EXPECT_EQ(GetPrivateProfileIntA("Config", "GirlNum", 1, "chibisaver.INI"), 1u);
        EXPECT_FALSE(WritePrivateProfileStringA("Config", "GirlNum", "7", "chibisaver.INI"));
    }
    // Readable by others, writable by no one else: it is the user's own.
    ASSERT_EQ(chmod((config + "/chibisaver").c_str(), 0755), 0);
    EXPECT_EQ(PosixWindowsDirectory(), config + "/chibisaver");

    // A link planted in the directory's place is refused as well, wherever it points.
    ASSERT_EQ(rmdir((config + "/chibisaver").c_str()), 0);
    ASSERT_EQ(mkdir((std::string(base) + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((std::string(base) + "/elsewhere").c_str(), (config + "/chibisaver").c_str()), 0);
    EXPECT_EQ(PosixWindowsDirectory(), "");
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "GirlNum", "7", "chibisaver.INI"));
    struct stat st;
    EXPECT_NE(stat((std::string(base) + "/elsewhere/chibisaver.INI").c_str(), &st), 0);

    if (!saveHome.empty()) setenv("HOME", saveHome.c_str(), 1);
    if (!saveConfig.empty()) setenv("XDG_CONFIG_HOME", saveConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(system(("rm -rf '" + std::string(base) + "'").c_str()), 0);
}

// DOS names ignore letter case; files under a drive are found however the path spells them, and
// CreateFileA opens what the mapping gives.
TEST(Paths, DriveFilesAreFoundIgnoringCaseAndOpenThroughCreateFile) {
    const std::string drive = PosixDataDirectory() + "/drive_y";
    const std::string unique = "chibi-paths-" + std::to_string(getpid());
    const std::string dir = drive + "/" + unique + "/Mixed Case";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    FILE* f = fopen((dir + "/Sheet.TGD").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("TGD!", f);
    fclose(f);

    const std::string dos = "y:\\" + unique + "\\MIXED CASE\\sheet.tgd";
    EXPECT_EQ(PosixMapPath(dos), dir + "/Sheet.TGD");
    EXPECT_EQ(PosixMapPath("Y:\\" + unique + "\\mixed case\\missing.tgd"), dir + "/missing.tgd");
    HANDLE h = CreateFileA(dos.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char bytes[8] = {};
    EXPECT_EQ(_hread((HFILE)(INT_PTR)h, bytes, sizeof bytes), 4);
    EXPECT_STREQ(bytes, "TGD!");
    CloseHandle(h);
    EXPECT_EQ(CreateFileA(("y:\\" + unique + "\\nothing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(system(("rm -rf '" + drive + "/" + unique + "'; rmdir '" + drive + "' 2>/dev/null; true").c_str()), 0);
}

// Linux keeps no short names, so a path that exists is its own long form; the framework names the
// settings file after what this gives, and must fall back to the module path when it fails.
TEST(Paths, LongPathNamesOfExistingPathsAreThePathsThemselves) {
    char buffer[64];
    EXPECT_EQ(GetLongPathNameA("/tmp", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "/tmp");
    // Too small a buffer gives the size it needs, terminator included, and leaves it alone.
    strcpy(buffer, "kept");
    EXPECT_EQ(GetLongPathNameA("/tmp", buffer, 4), 5u);
    EXPECT_STREQ(buffer, "kept");

    // A drive letter's path is looked up where the drive lies: the bundled install directory.
    const char installed[] = "c:\\Program Files\\kumorine2";
    EXPECT_EQ(GetLongPathNameA(installed, buffer, sizeof buffer), sizeof installed - 1);
    EXPECT_STREQ(buffer, installed);

    SetLastError(0);
    EXPECT_EQ(GetLongPathNameA("/nonexistent/CHIB~HJS.SCR", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}
