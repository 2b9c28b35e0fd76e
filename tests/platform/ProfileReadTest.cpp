// The profile functions against hand-edited files: every expected result below is what the
// platform itself gives for the same file and call (tests/oracle/profile_oracle.cpp prints them).
#include "platform/posix/paths.h"
#include "platform/win32.h"
#include "support/FileBytes.h"
#include "oracle/profile_fixtures.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// Puts small profile files on disk and checks that the read functions give the listed lengths,
// bytes and integers for them. A case's text goes to a file in the directory PosixWindowsDirectory
// returns, and the call then names that file without a directory, so both must lead to the same
// place. String cases share one path, so the old file is removed before the next text is written:
// a null text leaves no file, an empty one an empty file. Their results land in a buffer filled
// with a marker, which shows both the result and how far the call wrote.
void WriteFixture(const std::string& path, const char* text) {
    remove(path.c_str());
    if (text) {
        ASSERT_TRUE(WriteBytes(path, text));
    }
}

// One string call and its outcome. For a single string that has room, bytes holds ret + 1
// characters, the extra one being the terminator. A full name list follows the same sum, since ret
// counts the null after each name but not the closing one: the key list of [Other] is GirlNum,
// null, null, so ret is 8 and bytes is 9 long.
struct ReadCase {
    const char* file;
    // Null asks for the section names and makes the key irrelevant: the row with a null section
    // and key GirlNum expects the same 39 characters as the row with both null.
    const char* section;
    // Null asks for the key names of the section. An empty key is not null: it is looked up as a
    // name and yields "orphan" in kHandEdited.
    const char* key;
    // Given back when a named section or key is not found, after some trimming: trailing blanks
    // and enclosing quotes go, leading blanks stay. "trail   " comes back as 5 characters, "
    // lead" as 6, and a default of blanks alone keeps one. Null acts as an empty string.
    const char* def;
    // The room the call is told of, terminator included: Long gives 9 characters at size 10 and
    // none at size 1, while size 0 has no room even for the null.
    DWORD size;
    DWORD ret;
    // Built from a pointer and a length, because a string made from the literal alone would end at
    // its first null and lose the rest of a list.
    std::string bytes;  // what the buffer holds up to and with the result's terminator
};

// The tables are laid out by hand, one case a line.
// clang-format off
const ReadCase kReads[] = {
        {kHandEdited, "Config", "GirlNum", "d", 64, 1, {"7\0" "", 2}},
        {kHandEdited, "CONFIG", "girlnum", "d", 64, 1, {"7\0" "", 2}},
        {kHandEdited, "Config", "GirlSize", "d", 64, 1, {"3\0" "", 2}},
        {kHandEdited, "Config", "Quoted", "d", 64, 10, {"  spaced  \0" "", 11}},
        {kHandEdited, "Config", "Single", "d", 64, 1, {"x\0" "", 2}},
        {kHandEdited, "Config", "Half", "d", 64, 4, {"\"abc\0" "", 5}},
        {kHandEdited, "Config", "Mixed", "d", 64, 5, {"\"abc'\0" "", 6}},
        {kHandEdited, "Config", "OneQuote", "d", 64, 1, {"\"\0" "", 2}},
        {kHandEdited, "Config", "Empty", "d", 64, 0, {"\0" "", 1}},
        {kHandEdited, "Config", "Blank", "d", 64, 0, {"\0" "", 1}},
        {kHandEdited, "Config", "NoEquals", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", "Eq", "d", 64, 5, {"a=b=c\0" "", 6}},
        {kHandEdited, "Config", ";Hidden", "d", 64, 1, {"1\0" "", 2}},
        {kHandEdited, "Config", "Hidden", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", "#Hash", "d", 64, 1, {"2\0" "", 2}},
        {kHandEdited, "Config", "Indented", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", ";Indented", "d", 64, 1, {"3\0" "", 2}},
        {kHandEdited, "Config", "Inline", "d", 64, 17, {"5 ; not a comment\0" "", 18}},
        {kHandEdited, "Config", "Inner Space", "d", 64, 1, {"4\0" "", 2}},
        {kHandEdited, "Config", "", "d", 64, 6, {"orphan\0" "", 7}},
        {kHandEdited, "Config", "Tab", "d", 64, 1, {"6\0" "", 2}},
        {kHandEdited, "Config", "Second", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", "Missing", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", "Missing", NULL, 64, 0, {"\0" "", 1}},
        {kHandEdited, "Config", "Missing", "trail   ", 64, 5, {"trail\0" "", 6}},
        {kHandEdited, "Config", "Missing", "  lead", 64, 6, {"  lead\0" "", 7}},
        {kHandEdited, "Config", "Missing", "\"q\"", 64, 1, {"q\0" "", 2}},
        {kHandEdited, "Config", " GirlNum ", "d", 64, 1, {"7\0" "", 2}},
        {kHandEdited, " Config ", "GirlNum", "d", 64, 1, {"7\0" "", 2}},
        {kHandEdited, "Other", "GirlNum", "d", 64, 2, {"11\0" "", 3}},
        {kHandEdited, "Spaced", "k", "d", 64, 1, {"1\0" "", 2}},
        {kHandEdited, "Junk", "k", "d", 64, 1, {"2\0" "", 2}},
        {kHandEdited, "Open", "k", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Indent", "k", "d", 64, 1, {"4\0" "", 2}},
        {kHandEdited, "", "k", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Missing", "k", "d", 64, 1, {"d\0" "", 2}},
        {kHandEdited, "Config", "Long", "d", 11, 10, {"abcdefghij\0" "", 11}},
        {kHandEdited, "Config", "Long", "d", 10, 9, {"abcdefghi\0" "", 10}},
        {kHandEdited, "Config", "Long", "d", 9, 8, {"abcdefgh\0" "", 9}},
        {kHandEdited, "Config", "Long", "d", 2, 1, {"a\0" "", 2}},
        {kHandEdited, "Config", "Long", "d", 1, 0, {"\0" "", 1}},
        {kHandEdited, "Config", "Long", "d", 0, 0, {"", 0}},
        {kHandEdited, "Config", "Missing", "defaultvalue", 5, 4, {"defa\0" "", 5}},
        {kHandEdited, "Config", "Quoted", "d", 5, 4, {"  sp\0" "", 5}},
        {kHandEdited, NULL, NULL, "d", 256, 39, {"config\0" "Other\0" "CONFIG\0" "Spaced\0" "Junk\0" "Indent\0" "\0" "", 40}},
        {kHandEdited, NULL, NULL, "d", 10, 8, {"config\0" "O\0" "", 9}},
        {kHandEdited, NULL, NULL, "d", 3, 1, {"c\0" "", 2}},
        {kHandEdited, NULL, NULL, "d", 2, 0, {"\0" "", 1}},
        {kHandEdited, NULL, NULL, "d", 1, 0, {"\0" "", 1}},
        {kHandEdited, "Config", NULL, "d", 256, 110, {"GirlNum\0" "girlsize\0" "GIRLSIZE\0" "Quoted\0" "Single\0" "Half\0" "Mixed\0" "OneQuote\0" "Empty\0" "Blank\0" "Eq\0" "#Hash\0" "Inline\0" "Inner Space\0" "\0" "Tab\0" "Long\0" "\0" "", 111}},
        {kHandEdited, "Config", NULL, "d", 12, 10, {"GirlNum\0" "gi\0" "", 11}},
        {kHandEdited, "Config", NULL, "d", 2, 1, {"d\0" "", 2}},
        {kHandEdited, "Other", NULL, "d", 256, 8, {"GirlNum\0" "\0" "", 9}},
        {kHandEdited, "Missing", NULL, "d", 256, 1, {"d\0" "", 2}},
        {kHandEdited, NULL, "GirlNum", "d", 256, 39, {"config\0" "Other\0" "CONFIG\0" "Spaced\0" "Junk\0" "Indent\0" "\0" "", 40}},
        {NULL, NULL, NULL, "d", 256, 0, {"\0" "", 1}},
        {NULL, "Config", NULL, "d", 256, 1, {"d\0" "", 2}},
        {NULL, "Config", "A", "d", 256, 1, {"d\0" "", 2}},
        {kLf, "Config", "B", "d", 64, 3, {"two\0" "", 4}},
        {kLf, "config", NULL, "d", 64, 4, {"A\0" "B\0" "\0" "", 5}},
        {kCrOnly, "Config", "A", "d", 64, 1, {"1\0" "", 2}},
        {kCrOnly, "Config", "B", "d", 64, 3, {"two\0" "", 4}},
        {kNoNewline, "Config", "A", "d", 64, 4, {"last\0" "", 5}},
        {kBom, "Config", "A", "d", 64, 3, {"bom\0" "", 4}},
        {"", "Config", "A", "d", 64, 1, {"d\0" "", 2}},
        {"A=before\r\n[Config]\r\n", "", "A", "d", 64, 6, {"before\0" "", 7}},
        {"A=before\r\n[Config]\r\n", "Config", "A", "d", 64, 1, {"d\0" "", 2}},
        {"A=before\r\n[Config]\r\n", NULL, NULL, "d", 64, 7, {"Config\0" "\0" "", 8}},
        {kHandEdited, "Junk", NULL, "d", 64, 4, {"k\0" "k\0" "\0" "", 5}},
        {kHandEdited, "Indent", NULL, "d", 64, 2, {"k\0" "\0" "", 3}},
        {kHandEdited, "Config", NULL, "d", 3, 1, {"G\0" "", 2}},
        {kHandEdited, "Config", NULL, "d", 9, 7, {"GirlNum\0" "", 8}},
        {"[Empty]\r\n[Next]\r\nk=1\r\n", "Empty", NULL, "d", 64, 1, {"d\0" "", 2}},
        {"[Empty]\r\n;only a comment\r\n", "Empty", NULL, "d", 64, 1, {"d\0" "", 2}},
        {"[S]\r\nNoEq\r\nNoEq=5\r\n", "S", "NoEq", "d", 64, 1, {"d\0" "", 2}},
        {"[S]\r\nK=\r\nK=5\r\n", "S", "K", "d", 64, 0, {"\0" "", 1}},
        {"[S]\r\nK=1\r\n", "S", "K", "", 64, 1, {"1\0" "", 2}},
        {"[S]\r\nK=1\r\n", "S", "Missing", "", 64, 0, {"\0" "", 1}},
        {"[S]\r\nK=1\r\n", "S", "Missing", "   ", 64, 1, {" \0" "", 2}},
        {"[S]\r\nK=\"\"\r\n", "S", "K", "d", 64, 0, {"\0" "", 1}},
        {"[S]\r\nK=' '\r\n", "S", "K", "d", 64, 1, {" \0" "", 2}},
        {"[S]\r\nK=\"a\"b\"\r\n", "S", "K", "d", 64, 3, {"a\"b\0" "", 4}},
        {"[S]\r\nK=v\x01\r\n", "S", "K", "d", 64, 2, {"v\x01" "\0" "", 3}},
        {"[S]\r\n\tK\t=\tv\t\r\n", "S", "K", "d", 64, 1, {"v\0" "", 2}},
        {"\t[S]\t\r\nK=1\r\n", "S", "K", "d", 64, 1, {"1\0" "", 2}},
        {"[S]x]\r\nK=1\r\n", "S", "K", "d", 64, 1, {"d\0" "", 2}},
        {"[S]x]\r\nK=1\r\n", "S]x", "K", "d", 64, 1, {"1\0" "", 2}},
        {"[S]\r\nK=1\r\n", "S", "K", "d", 2, 1, {"1\0" "", 2}},
        {"[S]\r\nK=12\r\n", "S", "K", "d", 2, 1, {"1\0" "", 2}},
        {"[S]\r\nK=\"12345\"\r\n", "S", "K", "d", 3, 2, {"12\0" "", 3}},
};

const struct {
    const char* key;
    // Signed, though the call returns an unsigned number: -5 stands for 4294967291, the same 32
    // bits.
    int value;
} kIntReads[] = {
        {"a", 12},
        {"a", 12},
        {"b", 0},
        {"c", -5},
        {"d", 7},
        {"e", 42},
        {"f", 16},
        {"g", 77},
        {"h", 1215752191},
        {"i", 0},
        {"j", 12},
        {"k", 1},
        {"l", -1},
        {"m", -2147483648},
        {"n", 2147483647},
        {"o", 0},
        {"p", 10},
        {"q", 0},
        {"r", 8},
        {"s", 9},
        {"t", 77},
        {"u", 0},
        {"v", 5},
        {"w", 15},
        {"x", 0},
        {"y", 0},
        {"z", -16},
        {"aa", 1849262357},
        {"bb", -3},
        {"cc", 0},
        {"dd", 0},
        {"ee", 17},
        {"missing", 77},

};
// clang-format on

}  // namespace

TEST(ProfileRead, HandEditedFilesReadAsThePlatformReadsThem) {
    const std::string path = PosixWindowsDirectory() + "/read.ini";
    for (const auto& c : kReads) {
        WriteFixture(path, c.file);
        char buffer[300];
        // At 300 bytes the buffer exceeds the largest size in the table, 256, so a byte written
        // just past the result lands where the test can see it.
        memset(buffer, '#', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buffer, c.size, "read.ini");
        // A null name is spelled out, since adding a null pointer to a string is undefined.
        SCOPED_TRACE(std::string("section ") + (c.section ? c.section : "<null>") + " key " +
                     (c.key ? c.key : "<null>") + " size " + std::to_string(c.size));
        EXPECT_EQ(n, c.ret);
        // Passing the length carries the comparison across the nulls inside a list and includes
        // the terminator.
        EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes);
        // A cut list's second null (ACutListEndsInTwoNulls) is the one byte we write beyond.
        bool cutList = (!c.section || !c.key) && c.ret + 2 == c.size;
        // A result of 1 in a size of 64 fills bytes 0 and 1, so byte 2 must still hold the marker.
        // Where the terminator took the last byte allowed, as with Long at size 10, there is
        // nothing left to look at. A cut list of size 10 returns 8 and has its second null at byte
        // 9, hence the exception.
        if (c.size > c.bytes.size() && !cutList) {
            EXPECT_EQ(buffer[c.bytes.size()], '#') << "wrote past the result";
        }
    }
}

TEST(ProfileRead, IntegersTakeASignAndLeadingDigitsAndWrapAt32Bits) {
    const std::string path = PosixWindowsDirectory() + "/int.ini";
    WriteFixture(path, kInts);
    for (const auto& c : kIntReads) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ((int)GetPrivateProfileIntA("Config", c.key, 77, "int.ini"), c.value);
    }
    // No file at all gives the default, like a key that is not there.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "a", 1, "missing.ini"), 1u);
    // Replacing the file under the same name also shows that reads follow the disk: a result of 12
    // would come from the earlier text, and a 3 from the wrong section.
    WriteFixture(path, "[Other]\r\na=3\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("Config", "a", 1, "int.ini"), 1u);
}

// The full list, Alpha, null, Beta, null, null, needs 12 bytes. Told of 9, the call keeps the
// first 7 characters, two fewer than the size, and closes with nulls at bytes 7 and 8.
TEST(ProfileRead, ACutListEndsInTwoNulls) {
    WriteFixture(PosixWindowsDirectory() + "/list.ini", "[Alpha]\r\n[Beta]\r\n");
    // One byte longer than the size passed, so that byte 9 can show whether the call stayed within
    // its 9.
    char buffer[10];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 9, "list.ini"), 7u);
    EXPECT_EQ(std::string(buffer, 10), std::string("Alpha\0B\0\0#", 10));
}
