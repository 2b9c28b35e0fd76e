// The recorder runs the saver with the settings files of a given Windows directory; its setting
// overrides act on a copy, so that directory is left as it was.
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

namespace {

// Runs the recorder on Windows directories made for the test and judges it by its exit code, the
// files it leaves and the traces it writes. The number of characters drawn is taken from the
// length of a trace line's draw order, which shows whether a setting came from the file or from
// the command line. Paths are put in single quotes for the shell, so they must not contain one.
const char kProductFile[] = "ぽかぽか星時計 月森ちびキャラ.INI";

std::string Recorder() {
    const char* bin = getenv("CHIBI_BIN");
    return std::string(bin ? bin : ".") + "/chibisaver-record";
}

std::string MakeDirectory() {
    char pattern[] = "/tmp/chibi-record-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

int RunRecorder(const std::string& arguments) {
    int status = system((Recorder() + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With -A, hidden files are listed too but not "." and "..", one name to a line, so comparing with
// a single name proves that nothing else is there. The result is empty if ls cannot be started.
std::string Listing(const std::string& dir) {
    std::string listing;
    FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[512];
    while (ls && fgets(line, sizeof line, ls)) listing += line;
    if (ls) pclose(ls);
    return listing;
}

// Counts commas in a flat list: "drawOrder":[2,0,1] gives 3. A missing list and an empty one both
// give 0.
size_t DrawOrderLength(const std::string& traceLine) {
    size_t at = traceLine.find("\"drawOrder\":[");
    if (at == std::string::npos) return 0;
    // 13 is the length of the search text, quotes, colon and bracket included.
    std::string list = traceLine.substr(at + 13, traceLine.find(']', at) - at - 13);
    if (list.empty()) return 0;
    size_t n = 1;
    for (char c : list) n += c == ',';
    return n;
}

}  // namespace

TEST(RecorderSettings, AnEmptyWindowsDirectoryGetsTheProductFileWithTheDefaultDirectory) {
    const std::string dir = MakeDirectory();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(RunRecorder("--windows-dir '" + dir + "' --ticks 5"), 0);
    EXPECT_EQ(Listing(dir), std::string(kProductFile) + "\n");
    EXPECT_EQ(ReadBytes(dir + "/" + kProductFile), "[Config]\r\nInstallDirectory=c:\\Program Files\\kumorine2\r\n");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(RecorderSettings, OverridesTakeEffectAndLeaveTheWindowsDirectoryAlone) {
    const std::string dir = MakeDirectory();
    ASSERT_FALSE(dir.empty());
    // The comment line is there so that a rewritten file would show up in the byte comparison
    // below.
    const std::string settings = "[Config]\r\nGirlNum=3\r\n; mine\r\n";
    ASSERT_TRUE(WriteBytes(dir + "/chibisaver.INI", settings));
    // The trace goes beside the directory, not into it, so that it adds nothing to the directory
    // under test.
    const std::string trace = dir + ".trace";

    // Without overrides the file's GirlNum=3 must show; only then does the 9 of the next run prove
    // that the option wins.
    ASSERT_EQ(RunRecorder("--windows-dir '" + dir + "' --ticks 1 --trace '" + trace + "'"), 0);
    std::string lines = ReadBytes(trace);
    EXPECT_EQ(DrawOrderLength(lines.substr(0, lines.find('\n'))), 3u);

    ASSERT_EQ(RunRecorder("--windows-dir '" + dir + "' --ticks 1 --girls 9 --girl-size 2 --trace '" + trace + "'"), 0);
    lines = ReadBytes(trace);
    EXPECT_EQ(DrawOrderLength(lines.substr(0, lines.find('\n'))), 9u);
    EXPECT_EQ(ReadBytes(dir + "/chibisaver.INI"), settings);

    // A count of 80 is accepted but comes out as 50 characters drawn.
    ASSERT_EQ(RunRecorder("--windows-dir '" + dir + "' --ticks 1 --girls 80 --trace '" + trace + "'"), 0);
    lines = ReadBytes(trace);
    EXPECT_EQ(DrawOrderLength(lines.substr(0, lines.find('\n'))), 50u);
    EXPECT_EQ(system(("rm -rf '" + dir + "' '" + trace + "'").c_str()), 0);
}
