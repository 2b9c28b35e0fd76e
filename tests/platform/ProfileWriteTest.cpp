// Writes to profile files: what lands in the file, byte for byte, and that a write is all or
// nothing even when the writer is killed.
#include "platform/posix/paths.h"
#include "platform/win32.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Seeds profile files, changes them through WritePrivateProfileStringA and compares the raw bytes
// on disk, so a blank or line end altered elsewhere in the file fails a test. Calls mostly name a
// file without its directory, while the checks open it in the directory PosixWindowsDirectory
// returns. A table covers edits to the text; single tests cover modes, links, a pipe and refused
// writes. The last one kills writer processes in mid-stream and reads what they left. Several
// tests end by listing dot files, which must be gone once a write has returned.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Temporary files are named with a leading dot.
std::string HiddenFiles(const std::string& dir) {
    std::string listing;
    // With -A, ls shows names that start with a dot but leaves out the entries for the directory
    // and its parent, so a clean directory gives an empty string. The quotes keep a path with
    // blanks in one piece.
    FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[256];
    while (ls && fgets(line, sizeof line, ls))
        if (line[0] == '.') listing += line;
    if (ls) pclose(ls);
    return listing;
}

// The arguments of one call. A null value deletes the key, and a null key deletes the whole
// section.
struct Write {
    const char* section;
    const char* key;
    const char* value;
};

// Table rows take a stretch of this array by two pointers: kDialog and kDialog + 2 write
// CheckSound and GirlSize, kDialog + 2 and kDialog + 3 write GirlNum alone. The order matters,
// because new keys are appended in the order they are written.
const Write kDialog[] = {{"Config", "CheckSound", "1"}, {"Config", "GirlSize", "2"}, {"Config", "GirlNum", "3"},
                         {"Config", "Background", "0"}, {"Config", "GirlSpeed", "5"}};

struct WriteCase {
    const char* name;
    const char* before;  // null: no file
    // Applied one after another to the same file; only the state after the last is compared. In
    // the LF row, CheckSound and GirlSize go in after GirlNum=9 and before the blank line, then
    // the third write turns the 9 into 3 where it stands.
    std::vector<Write> writes;
    const char* after;   // null: still no file
};

// Where the platform rewrites the whole file (dropping blank lines, respacing keys, turning LF
// into CRLF) these keep every line the write does not concern as it was.
const WriteCase kWrites[] = {
    {"dialog order in a new file", nullptr, {kDialog, kDialog + 5},
     "[Config]\r\nCheckSound=1\r\nGirlSize=2\r\nGirlNum=3\r\nBackground=0\r\nGirlSpeed=5\r\n"},
    {"empty file", "", {kDialog, kDialog + 2}, "[Config]\r\nCheckSound=1\r\nGirlSize=2\r\n"},
    {"new section at the end", "; keep me\r\n[Other]\r\nx = 1 \r\n\r\n", {kDialog, kDialog + 2},
     "; keep me\r\n[Other]\r\nx = 1 \r\n\r\n[Config]\r\nCheckSound=1\r\nGirlSize=2\r\n"},
    {"new keys at the end of their section", "[Config]\r\n  GirlNum = 9  \r\n; note\r\n\r\n[Next]\r\ny=2\r\n",
     {kDialog, kDialog + 5},
     "[Config]\r\n  GirlNum = 3\r\n; note\r\nCheckSound=1\r\nGirlSize=2\r\nBackground=0\r\nGirlSpeed=5\r\n\r\n"
     "[Next]\r\ny=2\r\n"},
    {"LF file stays LF", "[Config]\nGirlNum=9\n\n[Next]\ny=2\n", {kDialog, kDialog + 3},
     "[Config]\nGirlNum=3\nCheckSound=1\nGirlSize=2\n\n[Next]\ny=2\n"},
    {"last line without its end", "[Config]\r\nGirlNum=9", {kDialog, kDialog + 2},
     "[Config]\r\nGirlNum=9\r\nCheckSound=1\r\nGirlSize=2\r\n"},
    {"LF file, new section after an unended line", "[Other]\nx=1", {kDialog, kDialog + 1},
     "[Other]\nx=1\n[Config]\nCheckSound=1\n"},
    {"header without line end", "[Config]", {kDialog, kDialog + 1}, "[Config]\r\nCheckSound=1\r\n"},
    {"names keep their spelling", "[CONFIG]\r\ngirlnum=9\r\n", {kDialog + 2, kDialog + 3}, "[CONFIG]\r\ngirlnum=3\r\n"},
    {"quoted value replaced", "[Config]\r\nGirlNum=\"9\"\r\n", {kDialog + 2, kDialog + 3}, "[Config]\r\nGirlNum=3\r\n"},
    {"first of two keys", "[Config]\r\nGirlNum=9\r\nGirlNum=8\r\n", {kDialog + 2, kDialog + 3},
     "[Config]\r\nGirlNum=3\r\nGirlNum=8\r\n"},
    {"first of two sections", "[Config]\r\na=1\r\n[X]\r\n[Config]\r\nb=2\r\n", {kDialog, kDialog + 1},
     "[Config]\r\na=1\r\nCheckSound=1\r\n[X]\r\n[Config]\r\nb=2\r\n"},
    {"same value leaves the line", "[Config]\r\n GirlNum = 3 \r\n", {kDialog + 2, kDialog + 3},
     "[Config]\r\n GirlNum = 3 \r\n"},
    {"deletes", "[Config]\r\nGirlNum=1\r\nGirlSize=2\r\n[Other]\r\nx=1\r\n[Last]\r\nz=1\r\n",
     {{"Config", "GirlNum", nullptr}, {"Other", nullptr, nullptr}}, "[Config]\r\nGirlSize=2\r\n[Last]\r\nz=1\r\n"},
    {"delete the first of two keys", "[Config]\r\nK=1\r\nK=2\r\n", {{"Config", "K", nullptr}}, "[Config]\r\nK=2\r\n"},
    {"deleting nothing makes no file", nullptr, {{"Config", "Missing", nullptr}, {"Nope", nullptr, nullptr}}, nullptr},
    {"values as given, blanks around them dropped", nullptr,
     {{"Config", "Key", ""}, {"Config", "Spaced", "  a b  "}, {"Config", "Quote", "\"q\""}, {"Config", "Eq", "a=b"}},
     "[Config]\r\nKey=\r\nSpaced=a b\r\nQuote=\"q\"\r\nEq=a=b\r\n"},
    {"trimmed names, keys without value", "[Config]\r\nNoEq\r\nEmptyval=   \r\n",
     {{"Config", " Padded ", "1"}, {" Config ", "Other", "2"}, {"Config", "NoEq", "3"}, {"Config", "Emptyval", "x"}},
     "[Config]\r\nNoEq=3\r\nEmptyval=x\r\nPadded=1\r\nOther=2\r\n"},
    {"keys before any section", "A=0\r\n[Config]\r\n", {kDialog, kDialog + 1}, "A=0\r\n[Config]\r\nCheckSound=1\r\n"},
    {"byte order mark kept", "\xEF\xBB\xBF[Config]\r\nA=1\r\n", {kDialog, kDialog + 1},
     "\xEF\xBB\xBF[Config]\r\nA=1\r\nCheckSound=1\r\n"},
    {"new section after a blank line", "[Config]\r\nA=1\r\n\r\n", {{"New", "k", "v"}},
     "[Config]\r\nA=1\r\n\r\n[New]\r\nk=v\r\n"},
    {"install directory", nullptr, {{"Config", "InstallDirectory", "c:\\Program Files\\kumorine2"}},
     "[Config]\r\nInstallDirectory=c:\\Program Files\\kumorine2\r\n"},
};

}  // namespace

TEST(ProfileWrite, WritesChangeOnlyTheirLine) {
    const std::string path = PosixWindowsDirectory() + "/write.ini";
    for (const auto& c : kWrites) {
        SCOPED_TRACE(c.name);
        // All rows use one path, so without this a row that starts from no file would find the
        // previous row's result.
        remove(path.c_str());
        if (c.before) {
            ASSERT_TRUE(WriteBytes(path, c.before));
        }
        // Every write must report success, also one that deletes a key or section that is not
        // there.
        for (const auto& w : c.writes) EXPECT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, "write.ini"));
        if (c.after) EXPECT_EQ(ReadBytes(path), c.after);
        else EXPECT_FALSE(Exists(path));
    }
}

TEST(ProfileWrite, AHandEditedFileKeepsEveryOtherByte) {
    const std::string path = PosixWindowsDirectory() + "/kept.ini";
    // Spacing, a comment after a value and blank lines are here to show that nothing gets tidied.
    // The tail adds two decoys: a commented-out GirlNum, and a live one in another section.
    const std::string head = "; settings, edited by hand\r\n\r\n[Config]\r\n\tCheckSound = 0\t; muted at night\r\n";
    const std::string tail =
        "   girlsize=\"4\"\r\n;GirlNum=9\r\n\r\n[Extra]\r\nGirlNum=7\r\n  odd line without equals  \r\n";
    ASSERT_TRUE(WriteBytes(path, head + "GIRLNUM =  12\r\n" + tail));
    EXPECT_TRUE(WritePrivateProfileStringA("config", "GirlNum", "30", "kept.ini"));
    // Names match without regard to case, yet the file's own spelling stays, as do the blank
    // before the equals sign and the two after it. Only 12 becomes 30.
    EXPECT_EQ(ReadBytes(path), head + "GIRLNUM =  30\r\n" + tail);
    EXPECT_EQ(GetPrivateProfileIntA("Config", "GirlNum", 1, "kept.ini"), 30u);
    // The quotes around the 4 remain in the file and are dropped on reading.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "GirlSize", 1, "kept.ini"), 4u);
    EXPECT_EQ(GetPrivateProfileIntA("Extra", "GirlNum", 1, "kept.ini"), 7u);
}

TEST(ProfileWrite, LineBreaksInNamesOrValuesAreRefused) {
    const std::string path = PosixWindowsDirectory() + "/inject.ini";
    ASSERT_TRUE(WriteBytes(path, "[Config]\r\nA=1\r\n"));
    // Written as given, this value would end its line and make Injected a key of its own. A break
    // in the key would split the line likewise, and the section name below would open a second
    // header, so each call has to fail and leave the bytes alone.
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "2\r\nInjected=1", "inject.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "B\nC", "1", "inject.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("Config]\n[X", "B", "1", "inject.ini"));
    EXPECT_EQ(ReadBytes(path), "[Config]\r\nA=1\r\n");
}

TEST(ProfileWrite, NewFilesAre0600InA0700DirectoryAndExistingModesStay) {
    const std::string dir = PosixWindowsDirectory();
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "1", "new.ini"));
    ASSERT_EQ(stat((dir + "/new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string shared = dir + "/shared.ini";
    ASSERT_TRUE(WriteBytes(shared, "[Config]\n"));
    // Set outright, since the mode a new file gets depends on the process's umask.
    chmod(shared.c_str(), 0644);
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "1", "shared.ini"));
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    // A file put in place by a rename brings its own mode, so a writer that works that way must
    // carry over the old one: 0644 here, not the 0600 of a new file.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadBytes(shared), "[Config]\nA=1\n");

    EXPECT_EQ(HiddenFiles(dir), "");
}

// Something that is not a plain file in the file's place is neither read nor replaced.
TEST(ProfileWrite, AFileThatCannotBeReadIsNotReplaced) {
    const std::string pipe = PosixWindowsDirectory() + "/pipe.ini";
    // Opening a pipe for reading normally waits until someone opens it for writing, so that both
    // calls below return at all is part of what is checked.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    char buffer[16];
    // The read falls back on the default, "dflt", whose length is 4.
    EXPECT_EQ(GetPrivateProfileStringA("Config", "A", "dflt", buffer, sizeof buffer, "pipe.ini"), 4u);
    EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "1", "pipe.ini"));
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The tests run as root, whom the kernel lets write anything: the mode is what makes a file
// read-only here, for every user.
TEST(ProfileWrite, AReadOnlyFileOrALinkToOneIsLeftAsItWasAndTheWriteFails) {
    const std::string dir = PosixWindowsDirectory();
    const std::string file = dir + "/readonly.ini";
    const std::string text = "; mine\r\n[Config]\r\nA=0\r\n";
    ASSERT_TRUE(WriteBytes(file, text));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(symlink(file.c_str(), (dir + "/link-to-readonly.ini").c_str()), 0);
    for (const char* name : {"readonly.ini", "link-to-readonly.ini"}) {
        // Cleared on each pass, or the code left by the first name would satisfy the check for the
        // second.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA("Config", "A", "1", name)) << name;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << name;
        // A null key would remove the whole section; that is refused just as a changed value is.
        EXPECT_FALSE(WritePrivateProfileStringA("Config", nullptr, nullptr, name)) << name;
        // Both passes look at the real file, since a write through the link would show up there.
        EXPECT_EQ(ReadBytes(file), text) << name;
    }
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // lstat looks at the link itself. stat would follow it and could not tell whether a plain file
    // had taken its place.
    ASSERT_EQ(lstat((dir + "/link-to-readonly.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(HiddenFiles(dir), "");
}

TEST(ProfileWrite, ASymbolicLinkStaysAndItsTargetChanges) {
    const std::string dir = PosixWindowsDirectory();
    const std::string target = dir + "/real.ini";
    ASSERT_TRUE(WriteBytes(target, "[Config]\r\n"));
    ASSERT_EQ(symlink(target.c_str(), (dir + "/link.ini").c_str()), 0);
    // Renaming a new file onto the name given would replace the link and leave real.ini as it was,
    // so the path has to be resolved first. The two checks that follow cover both halves: the link
    // is still one, and the target has the new key.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "1", "link.ini"));
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(target), "[Config]\r\nA=1\r\n");
}

TEST(ProfileWrite, NamesWithoutDirectoryLieInTheWindowsDirectoryOthersAreMapped) {
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "1", "plain.ini"));
    EXPECT_TRUE(Exists(PosixWindowsDirectory() + "/plain.ini"));

    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char dirTemplate[] = "/tmp/chibi-profile-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string unix = std::string(dirTemplate) + "/abs.ini";
    // An absolute Unix path is used as it stands, by the write and by the read below.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "A", "2", unix.c_str()));
    EXPECT_EQ(ReadBytes(unix), "[Config]\r\nA=2\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("Config", "A", 0, unix.c_str()), 2u);
    // The file goes first, as rmdir removes only an empty directory.
    remove(unix.c_str());
    rmdir(dirTemplate);
}

// A writer killed at any moment leaves the old file or the new one, each whole.
TEST(ProfileWrite, SigkillDuringAStreamOfWritesNeverTearsTheFile) {
    const std::string path = PosixWindowsDirectory() + "/stream.ini";
    const std::string kept = "; hand-written comment\n[Keep]\nx = 1\n";
    // The seed is write number 0, in the form the child uses: a number, a colon, then filler. It
    // is what the parent finds if the child dies before any write has landed.
    ASSERT_TRUE(WriteBytes(path, kept + "[Config]\nValue=0:" + std::string(20000, 'a') + "\n"));
    srand(12345);
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        // This has to come before the kill: a failed fork returns -1, and kill with -1 signals
        // every process it may reach.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end, so the child never reaches the checks below. The number fixes
            // length and letter: write 30 has 20002 times 'e', as 30 % 7 is 2 and 30 % 26 is 4.
            // The parent can thus rebuild a value from its number, and a mix of two writes would
            // not match.
            for (int i = 1;; ++i) {
                // A long value, so that a write takes long enough to be caught in the middle.
                std::string value = std::to_string(i) + ":" + std::string(20000 + i % 7, (char)('a' + i % 26));
                WritePrivateProfileStringA("Config", "Value", value.c_str(), "stream.ini");
            }
        }
        // Waits between 1 and 21 milliseconds, so that the kill falls at a different point from
        // round to round.
        usleep((useconds_t)(1000 + rand() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Once this returns the writer is gone, so the file cannot change during the checks.
        waitpid(child, &status, 0);

        std::string text = ReadBytes(path);
        ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << "round " << round;
        // Larger than the longest value, 20006 letters with the number and colon before them, so
        // the read is not cut short.
        std::vector<char> value(30000);
        DWORD n = GetPrivateProfileStringA("Config", "Value", "", value.data(), (DWORD)value.size(), "stream.ini");
        std::string v(value.data(), n);
        size_t colon = v.find(':');
        ASSERT_NE(colon, std::string::npos) << "round " << round;
        // atoi stops at the colon. The number may come from an earlier round, because the file is
        // not seeded again between rounds.
        int i = atoi(v.c_str());
        std::string expected = i == 0 ? std::string(20000, 'a') : std::string(20000 + i % 7, (char)('a' + i % 26));
        ASSERT_EQ(v.substr(colon + 1), expected) << "round " << round << " write " << i;
        // Rebuilding the whole file from the value read also catches stray bytes after it, which
        // the read alone would not show.
        ASSERT_EQ(text, kept + "[Config]\nValue=" + v + "\n");
    }
    // The next write clears what killed writers left behind.
    ASSERT_TRUE(WritePrivateProfileStringA("Config", "Value", "done", "stream.ini"));
    EXPECT_EQ(HiddenFiles(PosixWindowsDirectory()), "");
}
