// tgdtool install-character: her sheets packed from a picture and a tune in a folder of the
// user's own, the installer file pointing the saver there, --default pointing it back; what the
// saver then draws, through the recorder; and every refusal leaving everything as it was.
#include "ToolFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace tool_files;

namespace {

// Runs the tool on a picture and a tune, then judges it by what is on disk and by what the
// recorder draws afterwards. The fixture names a data directory, where the character goes, and a
// settings directory, whose installer file points to it. It creates neither, so a case that places
// a file in the settings directory first has to make that directory. Successful installs are
// compared byte for byte; refusals meet one obstacle at a time and must leave the installer file's
// text alone and no character folder behind.
const char kInstalledSheets[] = "SSaver/tgd/8bit/";

class InstallCharacter : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's data and settings directories, inside the case's own.
        data = std::string(getenv("XDG_CONFIG_HOME")) + "/data";
        // The tool and the recorder run as child processes and inherit this, so it has to be set
        // before either is started.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        settings = std::string(getenv("XDG_CONFIG_HOME")) + "/chibisaver";
        folder = data + "/chibisaver/character";
        WritePng("her.png", 256, 483, SheetRgba(256, 483, 0));
        // Twelve bytes are just a RIFF header: the size field, 4 in little-endian order, covers
        // only the word WAVE.
        Write("tune.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    }

    // An unreadable file gives an empty result, the same as an empty file, so Frames checks for
    // emptiness and Present asks about existence separately.
    static Bytes FileBytes(const std::string& path) {
        Bytes b;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            // The character stays an int until after the comparison, so that a 0xFF byte is not
            // taken for EOF.
            for (int c; (c = fgetc(f)) != EOF;) b.push_back((uint8_t)c);
            fclose(f);
        }
        return b;
    }
    static std::string Text(const std::string& path) {
        Bytes b = FileBytes(path);
        return std::string(b.begin(), b.end());
    }
    std::string Installer() const { return settings + "/KUMORINE2.INI"; }
    static bool Present(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // The recorder's frames of one short run, through the installer file of the settings
    // directory or through the given install directory; all of them, end to end.
    Bytes Frames(const std::string& installDir = "") {
        // Each run writes to a new directory (frames1, frames2 and so on), so a frame left by an
        // earlier run cannot stand in for one that this run failed to write.
        static int run = 0;
        std::string out = PathOf("frames" + std::to_string(++run));
        // Seed, screen, tick count and sprite options are fixed, so two runs should differ only
        // through the sheets they load. That is what lets callers compare whole runs with == and
        // !=.
        std::string command = "'" + std::string(getenv("CHIBI_BIN")) +
                              "/chibisaver-record' --screen 320x240 --seed 7 --ticks 3 --girls 8 --girl-size 2 "
                              "--background 1 --sound 0 --windows-dir '" +
                              settings + "' --frames '" + out + "'" +
                              (installDir.empty() ? "" : " --install-dir '" + installDir + "'") + " >/dev/null 2>&1";
        EXPECT_EQ(system(command.c_str()), 0) << command;
        Bytes all;
        for (int tick = 1; tick <= 3; ++tick) {
            char name[32];
            snprintf(name, sizeof name, "/frame_%05d.png", tick);
            Bytes frame = FileBytes(out + name);
            // Without this, two runs that both produced no frames would compare as equal.
            EXPECT_FALSE(frame.empty()) << out + name;
            all.insert(all.end(), frame.begin(), frame.end());
        }
        return all;
    }

    std::string data, settings, folder;
};

TEST_F(InstallCharacter, PacksHerSheetsPointsTheSaverAtThemAndDefaultPointsItBack) {
    ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
    // The baseline is taken while there is no installer file yet, so it shows the character the
    // saver draws by default.
    const Bytes hers = Frames();
    // Another product's keys in the installer file stay, byte for byte.
    const std::string before = "[Mine]\r\nkeep=1\r\n[Config]\r\nother=2\r\n";
    // The path is relative to the tests' working folder, which lies beside the settings directory;
    // that directory must already exist.
    Write("../chibisaver/KUMORINE2.INI", Bytes(before.begin(), before.end()));

    ToolRun r = Tool("install-character her.png --tune tune.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("her.png: installed in " + folder + " with the tune tune.wav; " + Installer()),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    // The sheets are pack-png's, the tune the one given.
    ASSERT_EQ(Tool("pack-png her.png image.tgd mask.tgd").code, 0);
    EXPECT_EQ(FileBytes(folder + "/" + kInstalledSheets + "mofcb.tgd"), Read("image.tgd"));
    EXPECT_EQ(FileBytes(folder + "/" + kInstalledSheets + "mofcb_m.tgd"), Read("mask.tgd"));
    EXPECT_EQ(FileBytes(folder + "/SSaver/wave/psx_mofu.wav"), Read("tune.wav"));
    // [Config] is already the last section, so the pointer is added as one line at its end, with
    // no second heading.
    EXPECT_EQ(Text(Installer()), before + ".\\InstallDirectory=" + folder + "\r\n");
    // The saver finds them: it draws what it draws with that install directory, and not her.
    const Bytes mine = Frames();
    EXPECT_EQ(mine, Frames(folder));
    // Equality alone would also hold if both runs had fallen back to the default character; this
    // rules that out.
    EXPECT_NE(mine, hers);

    r = Tool("install-character --default");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 1) << r.out;
    EXPECT_EQ(Text(Installer()), before);
    EXPECT_EQ(Frames(), hers);
    // The character stays where it was put, for another time.
    EXPECT_TRUE(Present(folder + "/" + kInstalledSheets + "mofcb.tgd"));
    // Repeating --default with no pointer left is a success that says so, not an error, and the
    // file is not touched.
    r = Tool("install-character --default");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("already"), std::string::npos) << r.out;
    EXPECT_EQ(Text(Installer()), before);
}

TEST_F(InstallCharacter, WithoutATuneSheGetsACopyOfHersAndAFileMadeForThePointerGoesWithIt) {
    ToolRun r = Tool("install-character her.png");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("with her own tune"), std::string::npos) << r.out;
    const std::string shipped = std::string(getenv("CHIBI_BIN")) +
                                "/../share/chibisaver/drive_c/Program Files/kumorine2/SSaver/wave/psx_mofu.wav";
    EXPECT_EQ(FileBytes(folder + "/SSaver/wave/psx_mofu.wav"), FileBytes(shipped));
    EXPECT_EQ(Text(Installer()), "[Config]\r\n.\\InstallDirectory=" + folder + "\r\n");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner may enter the new folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Installed again over itself, from another picture.
    WritePng("other.png", 256, 483, SheetRgba(256, 483, 10));
    // A character folder that already exists is replaced, not refused.
    ASSERT_EQ(Tool("install-character other.png").code, 0);
    ASSERT_EQ(Tool("install-character --default").code, 0);
    // The file held nothing but the pointer and its heading, so it is removed whole. In the case
    // above, other keys kept it in place.
    EXPECT_FALSE(Present(Installer()));
}

TEST_F(InstallCharacter, ARefusalSaysWhyInOneLineAndChangesNothing) {
    WritePng("small.png", 100, 100, SheetRgba(100, 100, 0));
    WritePng("opaque.png", 256, 483, SheetRgba(256, 483, 0), PNG_FORMAT_RGB);
    Write("text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // As long as the accepted tune, twelve bytes, so it is the content that gets it refused and
    // not the length.
    Write("text.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '!', '!'});
    // The pointer already names another place, so a refused install that still rewrote or dropped
    // it would show up as changed text.
    const std::string kept = "[Config]\r\n.\\InstallDirectory=/elsewhere\r\n";
    const struct {
        const char* what;
        const char* args;
        // Null where the arguments alone cause the refusal. Otherwise it runs once the row's
        // directories and installer file are in place, since chmod needs them to exist.
        std::function<void()> make;  // what stands before the command
        const char* said;            // in the one line of the refusal
    } cases[] = {
        {"no picture", "missing.png", nullptr, "missing.png: "},
        {"not a PNG", "text.png", nullptr, "text.png: "},
        {"not a sheet", "small.png", nullptr, "100 x 100 pixels, not the sheet's 256 x 483"},
        {"no transparency", "opaque.png", nullptr, "no transparency"},
        {"no tune", "her.png --tune missing.wav", nullptr, "missing.wav: "},
        {"not a tune", "her.png --tune text.wav", nullptr, "text.wav: not a WAV file"},
        {"a folder for a tune", "her.png --tune .", nullptr, ".: not a regular file"},
        {"a read-only installer file", "her.png", [&] { chmod(Installer().c_str(), 0444); }, "read-only"},
        {"a settings directory others can write", "her.png", [&] { chmod(settings.c_str(), 0770); }, "not safe"},
        {"a folder name the saver cannot hold", "her.png",
         [&] { setenv("XDG_DATA_HOME", (data + "/" + std::string(200, 'x')).c_str(), 1); }, "200 bytes"},
        {"a file where the folder goes", "her.png",
         [&] { mkdir(data.c_str(), 0700), Write("../data/chibisaver", Bytes{'x'}); }, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows leave read-only files, loosened modes or a file in place of a directory, so each
        // begins from nothing. The data variable is set again too, because one row lengthens it.
        ASSERT_EQ(system(("rm -rf '" + data + "' '" + settings + "'").c_str()), 0);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
        Write("../chibisaver/KUMORINE2.INI", Bytes(kept.begin(), kept.end()));
        if (c.make) c.make();
        ToolRun r = Tool(std::string("install-character ") + c.args);
        // Exit code 1 means the command was understood but could not be carried out; a malformed
        // command line gives 2.
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(r.err.rfind("tgdtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Text(Installer()), kept);
        EXPECT_FALSE(Present(folder));
        chmod(settings.c_str(), 0700);
    }
}

// Covers a missing picture, one too many, options that exclude each other, an option without its
// value, and install-character's options given to other commands.
TEST_F(InstallCharacter, AMisspeltCommandLineIsAUsageError) {
    for (const char* command : {"install-character", "install-character her.png her.png",
                                "install-character --default her.png", "install-character --default --tune tune.wav",
                                "install-character --default --force", "install-character her.png --tune",
                                "pack-png --tune tune.wav her.png a.tgd b.tgd", "pack --default her.bmp a.tgd"}) {
        ToolRun r = Tool(command);
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << command << ": " << r.err;
    }
    // Bad arguments must be caught before anything is written.
    EXPECT_FALSE(Present(folder));
    EXPECT_FALSE(Present(Installer()));
}

}  // namespace
