// Arbitrary profile files, with arbitrary section, key and value, through a write. A write that
// fails leaves the file as it was; one that succeeds changes one line or adds lines, keeps every
// other byte, and the value reads back as written (blanks around it gone, matching quotes off).
#include "ProfileFileFuzz.h"
#include "platform/win32.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A name that the file's syntax gives back as written: a key that a reader takes for a section
// header or cuts at its '=' is not one, nor an empty name (the empty section is the lines before
// the first header).
bool ReadsBackAsWritten(const std::string& section, const std::string& key) {
    if (section.empty() || key.empty()) return false;
    if (key.find('=') != std::string::npos || key[0] == '[') return false;
    if (section.find_first_of("[]") != std::string::npos) return false;
    return true;
}

// The bytes that differ between `before` and `after` lie in one stretch; outside it every byte
// stayed. The stretch of `before` holds no line break: at most the one line changed.
void CheckOneLineChanged(const std::string& before, const std::string& after) {
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    if (HasLineBreak(removed)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string section = in.ConsumeRandomLengthString(30).c_str();
    std::string key = in.ConsumeRandomLengthString(30).c_str();
    std::string value = in.ConsumeRandomLengthString(60).c_str();
    bool remove = in.ConsumeBool() && in.ConsumeBool();
    std::string before = in.ConsumeRemainingBytesAsString();
    std::string path = fuzz::PutProfile(before);

    BOOL written = WritePrivateProfileStringA(section.c_str(), key.c_str(), remove ? nullptr : value.c_str(), path.c_str());
    std::string after = fuzz::ProfileBytes(path);
    if (!written) {
        if (after != before) abort();
        return 0;
    }
    if (HasLineBreak(section) || HasLineBreak(key) || (!remove && HasLineBreak(value))) abort();
    if (!remove) CheckOneLineChanged(before, after);

    std::string s = Trim(section), k = Trim(key);
    if (!ReadsBackAsWritten(s, k)) return 0;
    std::vector<char> buffer(value.size() + 16);
    DWORD n = GetPrivateProfileStringA(s.c_str(), k.c_str(), "\x01", buffer.data(), (DWORD)buffer.size(), path.c_str());
    std::string read(buffer.data(), n);
    if (remove) {
        // A key read after its removal is the one that followed it, or the default.
        return 0;
    }
    std::string expected = Trim(value);
    if (expected.size() >= 2 && (expected[0] == '"' || expected[0] == '\'') && expected.back() == expected[0])
        expected = expected.substr(1, expected.size() - 2);
    if (read != expected) {
        fprintf(stderr, "[%s] %s = <%s> reads back <%s>\n--- before\n%s\n--- after\n%s\n", s.c_str(), k.c_str(),
                value.c_str(), read.c_str(), before.c_str(), after.c_str());
        abort();
    }
    return 0;
}
