// The idle watcher's command line, its autostart entry and its one-watcher lock, without a
// desktop; what it does on real ones is scripts/test-idle.sh's.
#include "autostart.h"
#include "instance.h"
#include "options.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {
// What one ParseOptions call gave; the tests look at the options if ok is true and at the error
// text if not.
struct Parsed {
    bool ok;
    Options options;
    std::string error;
};
Parsed Parse(std::vector<std::string> args) {
    // ParseOptions gets an argv as main does, program name first. The pointers lead into the
    // strings of `args`, a copy of this function's own, which must not change once they are taken.
    args.insert(args.begin(), "chibisaver-idle");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    Parsed p;
    p.ok = ParseOptions((int)argv.size(), argv.data(), &p.options, &p.error);
    return p;
}

// A file that cannot be opened reads as empty text, so the checks on its content fail rather than
// this helper.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// The upper limit is tried from both sides in both units: 540 minutes and 32400s are the same time
// and pass, 541 and 32401s fail. Leading zeros are allowed, so 007 is 7 minutes, 420 seconds;
// spaces, signs, fractions and other units are not.
TEST(IdleOptions, TimeIsMinutesOrSecondsWithAnSWithinTheXServersRange) {
    // clang-format off
    const struct { const char* text; unsigned seconds; } good[] = {
        {"5", 300}, {"1", 60}, {"90s", 90}, {"1s", 1}, {"540", 32400}, {"32400s", 32400}, {"007", 420},
    };
    const char* bad[] = {"", "0", "0s", "s", "-5", "5m", "5 ", " 5", "1.5", "541", "32401s", "99999999", "5ss", "abc"};
    // clang-format on
    for (const auto& c : good) {
        unsigned seconds = 0;
        EXPECT_TRUE(ParseTime(c.text, &seconds)) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
        // What the autostart entry writes reads back as the same time.
        unsigned again = 0;
        EXPECT_TRUE(ParseTime(TimeArgument(c.seconds), &again));
        EXPECT_EQ(again, c.seconds);
    }
    for (const char* text : bad) {
        // The 7 is a marker: a refused text must leave the caller's value as it was.
        unsigned seconds = 7;
        EXPECT_FALSE(ParseTime(text, &seconds)) << "'" << text << "'";
        EXPECT_EQ(seconds, 7u);
    }
    // Whole minutes are told in minutes, other times in seconds.
    EXPECT_EQ(TimeText(60), "1 minute");
    EXPECT_EQ(TimeText(90), "90 seconds");
}

// Without a time the result is 300 seconds, also for --disable and --status, which accept none.
// Mode and seconds count only in rows that parse; for the others `error` is a piece the message
// must contain, so the rest of its wording may change.
TEST(IdleOptions, EachModeAndItsTimeOrAClearError) {
    // clang-format off
    const struct { std::vector<std::string> args; bool ok; Mode mode; unsigned seconds; const char* error; } cases[] = {
        {{},                          true,  Mode::Watch,   300,  ""},
        {{"--after", "90s"},          true,  Mode::Watch,   90,   ""},
        {{"--after=2"},               true,  Mode::Watch,   120,  ""},
        {{"--enable"},                true,  Mode::Enable,  300,  ""},
        {{"--enable", "10"},          true,  Mode::Enable,  600,  ""},
        {{"--enable", "--after", "3s"}, true, Mode::Enable, 3,    ""},
        {{"--disable"},               true,  Mode::Disable, 300,  ""},
        {{"--status"},                true,  Mode::Status,  300,  ""},
        {{"--after"},                 false, Mode::Watch,   0,    "--after wants a value"},
        {{"--after", "soon"},         false, Mode::Watch,   0,    "not 'soon'"},
        {{"--enable", "0"},           false, Mode::Watch,   0,    "not '0'"},
        {{"--enable", "5", "--after", "6"}, false, Mode::Watch, 0, "twice"},
        {{"--disable", "--status"},   false, Mode::Watch,   0,    "only one of"},
        {{"--status", "--after", "5"}, false, Mode::Watch,  0,    "take no time"},
        {{"--disable=1"},             false, Mode::Watch,   0,    "unknown argument '--disable=1'"},
        {{"/s"},                      false, Mode::Watch,   0,    "unknown argument '/s'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        Parsed p = Parse(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(p.ok, c.ok) << line << p.error;
        if (c.ok) {
            EXPECT_EQ(p.options.mode, c.mode) << line;
            EXPECT_EQ(p.options.seconds, c.seconds) << line;
        } else {
            EXPECT_NE(p.error.find(c.error), std::string::npos) << line << ": " << p.error;
        }
    }
}

// Two layers of escaping add up. Quoting puts a backslash before a quote, a dollar or a backslash,
// and the desktop file's own string rules then double each backslash: a quote ends up with two in
// front, and one backslash becomes four. A percent sign is doubled because a single one starts a
// field code, and needs no quotes. An argument with a newline is refused with an empty result.
TEST(IdleAutostart, ExecArgumentsAreQuotedAsDesktopsReadThem) {
    // clang-format off
    const struct { const char* arg; const char* written; } cases[] = {
        {"/usr/bin/chibisaver-idle", "/usr/bin/chibisaver-idle"},
        {"/opt/my apps/chibisaver-idle", "\"/opt/my apps/chibisaver-idle\""},
        {"/opt/100%/x", "/opt/100%%/x"},
        {"/opt/a\"b$c", "\"/opt/a\\\\\"b\\\\$c\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/new\nline", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ExecArgument(c.arg), c.written) << c.arg;
}

// XDG_CONFIG_HOME must be set by whoever runs the test, to a directory whose autostart folder
// holds nothing else: the listing below demands a single file, and the entry is really written and
// removed.
TEST(IdleAutostart, TheEntryIsWrittenWholeUnderXdgConfigHomeAndRemoved) {
    std::string error;
    ASSERT_TRUE(WriteAutostartEntry("/opt/my apps/chibisaver-idle", 90, &error)) << error;
    std::string dir = std::string(getenv("XDG_CONFIG_HOME")) + "/autostart";
    EXPECT_EQ(AutostartPath(), dir + "/chibisaver-idle.desktop");
    std::string text = Slurp(AutostartPath());
    // The group header must be the very first thing in the file; 16 is its length with the
    // newline.
    EXPECT_EQ(text.compare(0, 16, "[Desktop Entry]\n"), 0) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_EQ(AutostartExec(), "\"/opt/my apps/chibisaver-idle\" --after 90s");
    // Written again with another time: one entry, the new time, no temporary file beside it.
    ASSERT_TRUE(WriteAutostartEntry("/usr/bin/chibisaver-idle", 600, &error)) << error;
    EXPECT_EQ(AutostartExec(), "/usr/bin/chibisaver-idle --after 10");
    // `ls -A` lists hidden files too, so a temporary file with a leading dot would also be caught.
    EXPECT_EQ(system(("test \"$(ls -A '" + dir + "')\" = chibisaver-idle.desktop").c_str()), 0);
    EXPECT_TRUE(RemoveAutostartEntry());
    // With nothing left to remove the answer is false, and a missing entry has an empty command.
    EXPECT_FALSE(RemoveAutostartEntry());
    EXPECT_EQ(AutostartExec(), "");
}

// Needs a runtime directory in which no watcher holds the lock, as the first check expects to find
// none.
TEST(IdleInstance, OneWatcherHoldsTheLockAndTellsItsState) {
    RunningWatcher none;
    EXPECT_FALSE(FindRunningWatcher(&none));
    {
        InstanceLock first;
        pid_t holder = 0;
        std::string error;
        ASSERT_TRUE(first.Take(&holder, &error)) << error;
        first.Publish({"after 120", "source X11 (MIT-SCREEN-SAVER)", "inhibit a player: a film"});
        // Both locks live in one process, yet the second must be refused and told this very pid. A
        // lock that belongs to the process as a whole, as fcntl's record locks do, would let it
        // through.
        InstanceLock second;
        EXPECT_FALSE(second.Take(&holder, &error));
        EXPECT_EQ(holder, getpid());
        RunningWatcher running;
        ASSERT_TRUE(FindRunningWatcher(&running));
        EXPECT_EQ(running.pid, getpid());
        // A published line is a key, a space and the rest as its value, further spaces and colons
        // included.
        EXPECT_EQ(running.Value("after"), "120");
        EXPECT_EQ(running.Value("source"), "X11 (MIT-SCREEN-SAVER)");
        EXPECT_EQ(running.Value("inhibit"), "a player: a film");
    }
    // Leaving the block destroyed `first`, which must free the lock and make the watcher
    // unfindable.
    EXPECT_FALSE(FindRunningWatcher(&none));
}

TEST(IdleInstance, ARuntimeDirectoryOthersCanReadIsNotUsed) {
    std::string dir = getenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    InstanceLock lock;
    pid_t holder = 0;
    std::string error;
    // EXPECT, not ASSERT: the test has to go on to the last line, which gives the directory back
    // its private mode for the tests that run after it.
    EXPECT_FALSE(lock.Take(&holder, &error));
    EXPECT_NE(error.find("XDG_RUNTIME_DIR"), std::string::npos) << error;
    chmod(dir.c_str(), 0700);
}
