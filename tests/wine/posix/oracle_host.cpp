// The calls only the oracle programs make, and the screen they draw on, for their Linux build.
#include "windows.h"

#include "platform/posix/headless.h"

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {
std::string UnixPath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The oracles that draw read the screen's context: give them the headless screen.
struct OracleScreen {
    OracleScreen() { headless::Install(1024, 768); }
} oracleScreen;
}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string cwd(4096, '\0');
    if (!getcwd(&cwd[0], cwd.size())) return 0;
    cwd.resize(cwd.find('\0'));
    if (cwd.size() + 1 > size) return (DWORD)(cwd.size() + 1);
    cwd.copy(buffer, cwd.size());
    buffer[cwd.size()] = 0;
    return (DWORD)cwd.size();
}

BOOL DeleteFileA(LPCSTR path) { return unlink(UnixPath(path).c_str()) == 0; }

// The oracles build paths with backslashes, as on Windows, where the C library takes either
// separator. Here they are linked with fopen wrapped (-Wl,--wrap=fopen) so that theirs does too.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    return __real_fopen(UnixPath(path).c_str(), mode);
}
