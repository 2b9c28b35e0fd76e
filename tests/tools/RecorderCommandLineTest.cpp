// The recorder's command line: getopt_long's two spellings of a value, a help text that says what
// every option does, the version, and bad options refused with exit 2.

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <regex>
#include <string>

namespace {

// Runs the recorder through the shell with its two output streams sent to files, then checks the
// exit code and the text that came back. The files lie in one scratch directory and are
// overwritten by the next run, so Recorder reads them into the result before it returns. Arguments
// reach the shell unquoted and are split at spaces there.
struct RecorderRun {
    int code = -1;
    std::string out, err;
};

// Made on the first call and kept for the life of the process, so traces of two runs can be
// compared; /tmp itself serves if no directory can be made.
std::string Scratch() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/chibi-record-cli-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
    }
    return dir;
}

RecorderRun Recorder(const std::string& arguments) {
    const char* bin = getenv("CHIBI_BIN");
    std::string out = Scratch() + "/out.txt", err = Scratch() + "/err.txt";
    std::string command = std::string(bin ? bin : ".") + "/chibisaver-record " + arguments + " >" + out + " 2>" + err;
    int status = system(command.c_str());
    RecorderRun r;
    // -1 marks a run that did not exit by itself, such as one ended by a signal, so it cannot pass
    // for an exit code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadBytes(out);
    r.err = ReadBytes(err);
    return r;
}

TEST(RecorderCommandLine, AValueAfterAnEqualsSignIsTheSameAsTheNextArgument) {
    const std::string trace = Scratch() + "/apart.trace", joined = Scratch() + "/joined.trace";
    const std::string run = " --ticks 12 --seed 20261220 --screen 320x200 --girls 9 --girl-size 2 --speed 30";
    ASSERT_EQ(Recorder("--trace " + trace + run).code, 0);
    // Turns " --ticks 12 --seed 20261220" into " --ticks=12 --seed=20261220". The pattern takes
    // the space on both sides of an option, so the text must begin with a space and have a value
    // between any two options.
    std::string together = std::regex_replace(run, std::regex(" (--[a-z-]+) "), " $1=");
    ASSERT_EQ(Recorder("--trace=" + joined + together).code, 0) << together;
    // Two empty traces would also be equal, so the first must have content.
    EXPECT_FALSE(ReadBytes(trace).empty());
    EXPECT_EQ(ReadBytes(trace), ReadBytes(joined));
}

TEST(RecorderCommandLine, HelpSaysWhatEveryOptionDoes) {
    RecorderRun r = Recorder("--help");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Every option of the synopsis has a line of its own with words after it.
    std::smatch m;
    // The synopsis is the text up to the first blank line.
    std::string synopsis = r.out.substr(0, r.out.find("\n\n"));
    std::regex option("--[a-z-]+");
    int described = 0;
    for (auto it = std::sregex_iterator(synopsis.begin(), synopsis.end(), option); it != std::sregex_iterator(); ++it) {
        // The line is indented by two spaces and may have one value placeholder, such as
        // WIDTHxHEIGHT, before the words.
        std::regex line("\n  " + it->str() + "( [A-Zx0-9|]+)? +[a-zA-Z]+[^\n]*");
        EXPECT_TRUE(std::regex_search(r.out, line)) << it->str() << " is not described";
        ++described;
    }
    // Keeps the loop from passing because it found few options or none.
    EXPECT_GE(described, 16);
    EXPECT_NE(r.out.find("\n  --version"), std::string::npos);
}

TEST(RecorderCommandLine, VersionIsTheProjectVersion) {
    RecorderRun r = Recorder("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "chibisaver-record " CHIBI_VERSION "\n");
}

TEST(RecorderCommandLine, BadOptionsAreNamedAndExitWithTwo) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--frobnicate 3", "chibisaver-record: unknown option '--frobnicate'\n"},
        {"--frobnicate=3", "chibisaver-record: unknown option '--frobnicate'\n"},
        {"--ticks", "chibisaver-record: option --ticks needs a value\n"},
        {"--ticks 3 extra", "chibisaver-record: unexpected argument 'extra'\n"},
        {"--ticks=-1", "chibisaver-record: option --ticks takes a whole number from 0 to 10000000, not '-1'\n"},
        {"--screen 0x10", "chibisaver-record: option --screen takes WIDTHxHEIGHT (1 to 16384 each), not '0x10'\n"},
        {"--dither=2", "chibisaver-record: option --dither takes a whole number from 0 to 1, not '2'\n"},
        {"--help=yes", "chibisaver-record: option --help takes no value\n"},
    };
    for (const auto& c : cases) {
        RecorderRun r = Recorder(c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        // The message must open the error output; since it ends in a newline, its whole first line
        // is compared. The usage text may follow anywhere.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.arguments << ": " << r.err;
        EXPECT_NE(r.err.find("usage: chibisaver-record"), std::string::npos) << c.arguments;
    }
}

}  // namespace
