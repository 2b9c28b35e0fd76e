// Arbitrary profile files through every kind of read: a value, the list of sections, the list of
// a section's keys and a number, into buffers of every size. A result always fits its buffer,
// ends in a null (a list in two), and the sanitizers report any access outside one.
#include "ProfileFileFuzz.h"
#include "platform/win32.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <vector>

namespace {

// A list ends in two nulls: the one after its last name and one more (when it was cut, the one
// after the result).
void CheckFits(const std::vector<char>& buffer, DWORD result, bool list) {
    if (result >= buffer.size() || buffer[result] != 0) abort();
    bool secondNull = result == 0 || buffer[result - 1] == 0 || (result + 1 < buffer.size() && buffer[result + 1] == 0);
    if (list && !secondNull) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string section = in.ConsumeRandomLengthString(40);
    std::string key = in.ConsumeRandomLengthString(40);
    std::string fallback = in.ConsumeRandomLengthString(20);
    size_t bufferSize = in.ConsumeIntegralInRange<size_t>(1, 300);
    std::string path = fuzz::PutProfile(in.ConsumeRemainingBytesAsString());

    std::vector<char> buffer(bufferSize, '\x7F');
    CheckFits(buffer, GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                               (DWORD)buffer.size(), path.c_str()), false);
    buffer.assign(bufferSize, '\x7F');
    CheckFits(buffer, GetPrivateProfileStringA(nullptr, nullptr, fallback.c_str(), buffer.data(), (DWORD)buffer.size(),
                                               path.c_str()), true);
    buffer.assign(bufferSize, '\x7F');
    // Without any key that fits, this gives the default instead of a list.
    CheckFits(buffer, GetPrivateProfileStringA(section.c_str(), nullptr, fallback.c_str(), buffer.data(),
                                               (DWORD)buffer.size(), path.c_str()), false);
    volatile UINT number = GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, path.c_str());
    (void)number;
    return 0;
}
