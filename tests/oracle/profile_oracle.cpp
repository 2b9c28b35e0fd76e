// Runs hand-edited profile files and writes through the platform's own profile calls and prints
// what they give, so the Linux profile functions can be held to the same results.
//   i686-w64-mingw32-g++ -static -O2 -o profile_oracle.exe profile_oracle.cpp
//   WINEPREFIX=... wine profile_oracle.exe
// Standalone on purpose: it uses nothing of the project.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "profile_fixtures.h"

namespace {

// Turns raw bytes into text that fits on one line of printed output, so results compare exactly.
// The length is passed in because a buffer may hold zero bytes in the middle; they come out as \0
// instead of ending the text. The four bytes 'a', 0, '#', 13 give a\0#\r. A backslash in the data
// is doubled, which keeps it apart from the escapes added here.
std::string Escape(const char* data, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // With a signed char the byte 0xEF would be -17 and print as FFFFFFEF; the unsigned value
        // prints as EF.
        unsigned char c = (unsigned char)data[i];
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == 0) out += "\\0";
        else if (c < 32 || c > 126) {
            char hex[8];
            // A backslash, an x, two digits and the terminator take five of the eight bytes.
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += (char)c;
    }
    return out;
}

// Set once at the start of main, before the first PathOf call. The profile calls look for a bare
// file name in the Windows directory, so they need a full path to reach the files written here.
std::string dir;

std::string PathOf(const char* name) { return dir + "\\" + name; }

// Puts the file into a known state before a case. A null text leaves no file, while an empty
// string leaves a file of zero bytes; the cases rely on that difference. The length comes from
// strlen, so a text ends at its first zero byte.
void WriteFileBytes(const std::string& path, const char* text) {
    DeleteFileA(path.c_str());
    if (!text) return;
    // Binary mode keeps the line ends as given. Text mode would turn \n into \r\n and make the LF
    // cases the same as the CRLF ones.
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text, 1, strlen(text), f);
    fclose(f);
}

// Gives the whole file in escaped form. A file that cannot be opened yields "<no file>", which
// stays distinct from the empty string that an empty file yields.
std::string ReadFileBytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<no file>";
    std::string s;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    fclose(f);
    return Escape(s.data(), s.size());
}

// Passing a null pointer to %s is undefined, and null arguments are part of what the cases try.
// The marker also keeps a null apart from an empty string in the output.
const char* Show(const char* s) { return s ? s : "<null>"; }

// One lookup. Here file holds the text of the profile, not a path. A null section asks the call
// for the section names and a null key for the key names of a section. The size is what the call
// is told about its buffer and must not exceed the 256 bytes that RunRead provides.
struct ReadCase {
    const char* file;
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
};

// Rewrites read.ini, does one lookup and prints the return value with the raw buffer. The text
// comes from content; c.file is not read here, and main passes the same pointer for both.
void RunRead(const char* label, const char* content, const ReadCase& c) {
    std::string path = PathOf("read.ini");
    WriteFileBytes(path, content);
    char buffer[256];
    // The fill shows which bytes the call wrote. If it stores "two" in a 64-byte buffer and leaves
    // the rest alone, the output is two\0 followed by 60 # signs.
    memset(buffer, '#', sizeof buffer);
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buffer, c.size, path.c_str());
    // The whole declared size is printed, not just the returned length, so terminators and
    // untouched bytes are visible. Size 0 prints an empty buffer.
    size_t shown = c.size ? c.size : 0;
    if (shown > sizeof buffer) shown = sizeof buffer;
    printf("S %s [%s] %s def=%s size=%lu -> ret=%lu buf=\"%s\"\n", label, Show(c.section), Show(c.key),
           Show(c.def), (unsigned long)c.size, (unsigned long)n, Escape(buffer, shown).c_str());
}

// The call returns an unsigned value even for negative numbers, so it is printed both ways: the
// bits of -5 appear as 4294967291 (-5). With null content the lookup runs against a missing file.
void RunInt(const char* label, const char* content, const char* section, const char* key, INT def) {
    std::string path = PathOf("read.ini");
    WriteFileBytes(path, content);
    UINT v = GetPrivateProfileIntA(section, key, def, path.c_str());
    printf("I %s [%s] %s def=%d -> %u (%d)\n", label, Show(section), Show(key), def, v, (int)v);
}

// One write. A null value deletes the key, and a null key deletes the whole section.
struct Write {
    const char* section;
    const char* key;
    const char* value;
};

// Applies the writes in order to one file, so a later write sees the effect of the earlier ones. A
// W line gives the result of a call, and the F line at the end gives the bytes left on disk.
void RunWrites(const char* label, const char* initial, const Write* writes, int count) {
    std::string path = PathOf("write.ini");
    WriteFileBytes(path, initial);
    for (int i = 0; i < count; ++i) {
        BOOL ok = WritePrivateProfileStringA(writes[i].section, writes[i].key, writes[i].value, path.c_str());
        printf("W %s [%s] %s=%s -> %d\n", label, Show(writes[i].section), Show(writes[i].key),
               Show(writes[i].value), ok);
    }
    // This has to come before ReadFileBytes, which opens the file directly and could otherwise see
    // it without the writes.
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());  // flush the cache
    printf("F %s \"%s\"\n", label, ReadFileBytes(path).c_str());
}

}  // namespace

int main() {
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    dir = cwd;

    // Rows do not affect one another, since RunRead writes the file afresh for each; their order
    // just sets the order of the output lines.
    const ReadCase handEdited[] = {
        {kHandEdited, "Config", "GirlNum", "d", 64},
        {kHandEdited, "CONFIG", "girlnum", "d", 64},
        {kHandEdited, "Config", "GirlSize", "d", 64},
        {kHandEdited, "Config", "Quoted", "d", 64},
        {kHandEdited, "Config", "Single", "d", 64},
        {kHandEdited, "Config", "Half", "d", 64},
        {kHandEdited, "Config", "Mixed", "d", 64},
        {kHandEdited, "Config", "OneQuote", "d", 64},
        {kHandEdited, "Config", "Empty", "d", 64},
        {kHandEdited, "Config", "Blank", "d", 64},
        {kHandEdited, "Config", "NoEquals", "d", 64},
        {kHandEdited, "Config", "Eq", "d", 64},
        {kHandEdited, "Config", ";Hidden", "d", 64},
        {kHandEdited, "Config", "Hidden", "d", 64},
        {kHandEdited, "Config", "#Hash", "d", 64},
        {kHandEdited, "Config", "Indented", "d", 64},
        {kHandEdited, "Config", ";Indented", "d", 64},
        {kHandEdited, "Config", "Inline", "d", 64},
        {kHandEdited, "Config", "Inner Space", "d", 64},
        {kHandEdited, "Config", "", "d", 64},
        {kHandEdited, "Config", "Tab", "d", 64},
        {kHandEdited, "Config", "Second", "d", 64},
        {kHandEdited, "Config", "Missing", "d", 64},
        {kHandEdited, "Config", "Missing", NULL, 64},
        {kHandEdited, "Config", "Missing", "trail   ", 64},
        {kHandEdited, "Config", "Missing", "  lead", 64},
        {kHandEdited, "Config", "Missing", "\"q\"", 64},
        {kHandEdited, "Config", " GirlNum ", "d", 64},
        {kHandEdited, " Config ", "GirlNum", "d", 64},
        {kHandEdited, "Other", "GirlNum", "d", 64},
        {kHandEdited, "Spaced", "k", "d", 64},
        {kHandEdited, "Junk", "k", "d", 64},
        {kHandEdited, "Open", "k", "d", 64},
        {kHandEdited, "Indent", "k", "d", 64},
        {kHandEdited, "", "k", "d", 64},
        {kHandEdited, "Missing", "k", "d", 64},
        // Buffer limits.
        {kHandEdited, "Config", "Long", "d", 11},
        {kHandEdited, "Config", "Long", "d", 10},
        {kHandEdited, "Config", "Long", "d", 9},
        {kHandEdited, "Config", "Long", "d", 2},
        {kHandEdited, "Config", "Long", "d", 1},
        {kHandEdited, "Config", "Long", "d", 0},
        {kHandEdited, "Config", "Missing", "defaultvalue", 5},
        {kHandEdited, "Config", "Quoted", "d", 5},
        // Enumeration.
        {kHandEdited, NULL, NULL, "d", 256},
        {kHandEdited, NULL, NULL, "d", 10},
        {kHandEdited, NULL, NULL, "d", 3},
        {kHandEdited, NULL, NULL, "d", 2},
        {kHandEdited, NULL, NULL, "d", 1},
        {kHandEdited, "Config", NULL, "d", 256},
        {kHandEdited, "Config", NULL, "d", 12},
        {kHandEdited, "Config", NULL, "d", 2},
        {kHandEdited, "Other", NULL, "d", 256},
        {kHandEdited, "Missing", NULL, "d", 256},
        {kHandEdited, NULL, "GirlNum", "d", 256},
        {NULL, NULL, NULL, "d", 256},
        {NULL, "Config", NULL, "d", 256},
        {NULL, "Config", "A", "d", 256},
        {kLf, "Config", "B", "d", 64},
        {kLf, "config", NULL, "d", 64},
        {kCrOnly, "Config", "A", "d", 64},
        {kCrOnly, "Config", "B", "d", 64},
        {kNoNewline, "Config", "A", "d", 64},
        {kBom, "Config", "A", "d", 64},
        {"", "Config", "A", "d", 64},
        {"A=before\r\n[Config]\r\n", "", "A", "d", 64},
        {"A=before\r\n[Config]\r\n", "Config", "A", "d", 64},
        {"A=before\r\n[Config]\r\n", NULL, NULL, "d", 64},
        {kHandEdited, "Junk", NULL, "d", 64},
        {kHandEdited, "Indent", NULL, "d", 64},
        {kHandEdited, "Config", NULL, "d", 3},
        {kHandEdited, "Config", NULL, "d", 9},
        {"[Empty]\r\n[Next]\r\nk=1\r\n", "Empty", NULL, "d", 64},
        {"[Empty]\r\n;only a comment\r\n", "Empty", NULL, "d", 64},
        {"[S]\r\nNoEq\r\nNoEq=5\r\n", "S", "NoEq", "d", 64},
        {"[S]\r\nK=\r\nK=5\r\n", "S", "K", "d", 64},
        {"[S]\r\nK=1\r\n", "S", "K", "", 64},
        {"[S]\r\nK=1\r\n", "S", "Missing", "", 64},
        {"[S]\r\nK=1\r\n", "S", "Missing", "   ", 64},
        {"[S]\r\nK=\"\"\r\n", "S", "K", "d", 64},
        {"[S]\r\nK=' '\r\n", "S", "K", "d", 64},
        {"[S]\r\nK=\"a\"b\"\r\n", "S", "K", "d", 64},
        {"[S]\r\nK=v\x01\r\n", "S", "K", "d", 64},
        {"[S]\r\n\tK\t=\tv\t\r\n", "S", "K", "d", 64},
        {"\t[S]\t\r\nK=1\r\n", "S", "K", "d", 64},
        {"[S]x]\r\nK=1\r\n", "S", "K", "d", 64},
        {"[S]x]\r\nK=1\r\n", "S]x", "K", "d", 64},
        {"[S]\r\nK=1\r\n", "S", "K", "d", 2},
        {"[S]\r\nK=12\r\n", "S", "K", "d", 2},
        {"[S]\r\nK=\"12345\"\r\n", "S", "K", "d", 3},
    };
    for (const auto& c : handEdited) RunRead("read", c.file, c);

    // The keys of kInts, plus one that it lacks. The default 77 is not written as a value anywhere
    // in kInts, so a 77 in the output points to the default.
    const char* intKeys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                             "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
                             "aa", "bb", "cc", "dd", "ee", "missing"};
    for (const char* k : intKeys) RunInt("int", kInts, "Config", k, 77);
    // The same default is used with no file and with a file that has the key in another section. A
    // result of 3 in the second case would mean the section name was ignored.
    RunInt("int-nofile", NULL, "Config", "a", 1);
    RunInt("int-nosection", "[Other]\r\na=3\r\n", "Config", "a", 1);

    // The cases below pick parts of this list by start and count: "dialog, 2" writes CheckSound
    // and GirlSize, and "dialog + 2, 1" writes GirlNum=3 alone. Reordering the entries changes
    // what those cases test.
    const Write dialog[] = {{"Config", "CheckSound", "1"}, {"Config", "GirlSize", "2"}, {"Config", "GirlNum", "3"},
                            {"Config", "Background", "0"}, {"Config", "GirlSpeed", "5"}};
    RunWrites("newfile", NULL, dialog, 5);
    RunWrites("emptyfile", "", dialog, 2);
    // The next cases show where new keys land and what happens to comments, blank lines, spacing
    // and LF line ends already in the file.
    RunWrites("othersection", "; keep me\r\n[Other]\r\nx = 1 \r\n\r\n", dialog, 2);
    RunWrites("existing", "[Config]\r\n  GirlNum = 9  \r\n; note\r\n\r\n[Next]\r\ny=2\r\n", dialog, 5);
    RunWrites("lf", "[Config]\nGirlNum=9\n\n[Next]\ny=2\n", dialog, 3);
    RunWrites("nonewline", "[Config]\r\nGirlNum=9", dialog, 2);
    RunWrites("lfnonewline", "[Other]\nx=1", dialog, 1);
    RunWrites("case", "[CONFIG]\r\ngirlnum=9\r\n", dialog + 2, 1);
    RunWrites("quoted", "[Config]\r\nGirlNum=\"9\"\r\n", dialog + 2, 1);
    // GirlNum stands twice, so the F line tells which of the lines a write changes. The case after
    // it does the same for a section that stands twice and has the key in neither place.
    RunWrites("duplicates", "[Config]\r\nGirlNum=9\r\nGirlNum=8\r\n", dialog + 2, 1);
    RunWrites("dupsection", "[Config]\r\na=1\r\n[X]\r\n[Config]\r\nb=2\r\n", dialog, 1);
    // The stored value is already 3, so any difference in the file comes from rewriting the line,
    // not from a new value.
    RunWrites("same", "[Config]\r\n GirlNum = 3 \r\n", dialog + 2, 1);
    const Write deletes[] = {{"Config", "GirlNum", NULL}, {"Other", NULL, NULL}};
    RunWrites("delete", "[Config]\r\nGirlNum=1\r\nGirlSize=2\r\n[Other]\r\nx=1\r\n[Last]\r\nz=1\r\n", deletes, 2);
    const Write odd[] = {{"Config", "Key", ""}, {"Config", "Spaced", "  a b  "}, {"Config", "Quote", "\"q\""},
                         {"Config", "Eq", "a=b"}};
    RunWrites("odd", NULL, odd, 4);
    // The F line shows these backslashes doubled by Escape, while the W line prints them as they
    // are.
    const Write install[] = {{"Config", "InstallDirectory", "c:\\Program Files\\kumorine2"}};
    RunWrites("install", NULL, install, 1);
    // The Nl value contains a line break. Show prints it raw, so that W line runs over two lines
    // of output; the F line has it escaped.
    const Write more[] = {{"Config", " Padded ", "1"}, {" Config ", "Other", "2"}, {"Config", "NoEq", "3"},
                          {"Config", "Nl", "a\r\nInjected=1"}, {"Config", "Emptyval", "x"}};
    RunWrites("more", "[Config]\r\nNoEq\r\nEmptyval=   \r\n", more, 5);
    const Write dupdelete[] = {{"Config", "K", NULL}};
    RunWrites("dupdelete", "[Config]\r\nK=1\r\nK=2\r\n", dupdelete, 1);
    // Both deletes start without a file, so the F line tells whether deleting something absent
    // creates one.
    const Write misskey[] = {{"Config", "Missing", NULL}, {"Nope", NULL, NULL}};
    RunWrites("deletemissing", NULL, misskey, 2);
    const Write newsec[] = {{"New", "k", "v"}};
    RunWrites("newsection-blank", "[Config]\r\nA=1\r\n\r\n", newsec, 1);
    RunWrites("presection", "A=0\r\n[Config]\r\n", dialog, 1);
    // The first line ends in LF and the second in CRLF, which shows the line end chosen for the
    // added key.
    RunWrites("crlf-mix", "[Config]\nA=1\r\n", dialog, 1);
    RunWrites("bom", "\xEF\xBB\xBF[Config]\r\nA=1\r\n", dialog, 1);
    // These calls pass no section, first with no key either and then with a key and a value. The
    // last N line shows whether they created the file. It must not exist beforehand, as nothing
    // here removes it.
    printf("N %d\n", WritePrivateProfileStringA(NULL, NULL, NULL, PathOf("none.ini").c_str()));
    printf("N %d\n", WritePrivateProfileStringA(NULL, "k", "v", PathOf("none.ini").c_str()));
    printf("N %s\n", ReadFileBytes(PathOf("none.ini")).c_str());
    return 0;
}
