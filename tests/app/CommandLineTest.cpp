/*
 * Checks the command line helpers: the tail that follows the program name, the splitting into
 * arguments, and the comparison of one argument with a switch word.
 */
#include "app/SaverApp.h"

#include <gtest/gtest.h>

TEST(CommandLine, TailSkipsTheProgramNameAndTheBlanksAfterIt) {
    struct Case {
        const char* line;
        const char* tail;
    } cases[] = {
        {"saver.scr /s", "/s"},
        {"\"C:\\Program Files\\saver.scr\" /s", "/s"},
        {"\"C:\\a b\\saver.scr\"/s", "/s"},
        {"saver.scr \t /s ", "/s "},
        {"saver.scr", ""},
        {"saver.scr    ", ""},
        {"saver.scr\x01\x02/p 1234", "/p 1234"},
        {"\"unterminated /s", ""},
    };
    for (auto& c : cases) EXPECT_STREQ(AfxCommandLineTail(c.line), c.tail) << c.line;
}

TEST(CommandLine, ArgumentsSplitByTheRunTimeRules) {
    std::string args[8];
    // Two backslashes before a quote give one backslash and leave the quote as a delimiter, so
    // a\\"b c" becomes a\b c; one backslash makes the quote literal, so q\"r becomes q"r.
    ASSERT_EQ(AfxSplitCommandLine("\"C:\\a b\\s.scr\" /c  \"x y\" a\\\\\"b c\" q\\\"r", args, 8), 5);
    EXPECT_EQ(args[0], "C:\\a b\\s.scr");
    EXPECT_EQ(args[1], "/c");
    EXPECT_EQ(args[2], "x y");
    EXPECT_EQ(args[3], "a\\b c");
    EXPECT_EQ(args[4], "q\"r");
    // Trailing blanks add no empty argument.
    EXPECT_EQ(AfxSplitCommandLine("saver.scr    ", args, 8), 1);
}

TEST(CommandLine, MatchesSwitchSkipsOneLeadingDashOrSlash) {
    EXPECT_TRUE(SaverApp::MatchesSwitch("c", "c"));
    EXPECT_TRUE(SaverApp::MatchesSwitch("/C", "c"));
    EXPECT_TRUE(SaverApp::MatchesSwitch("-c", "c"));
    EXPECT_FALSE(SaverApp::MatchesSwitch("//c", "c"));
    EXPECT_FALSE(SaverApp::MatchesSwitch("cc", "c"));
    EXPECT_FALSE(SaverApp::MatchesSwitch("/c:1234", "c"));
}
