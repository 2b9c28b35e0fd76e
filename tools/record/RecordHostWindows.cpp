// The recorder's host on the real Win32 API: the screen is the display the program runs on, the
// calendar clock is made to start at the seed, and profile files named without a directory are
// kept in the run's own directory instead of the Windows directory.
#include "RecordHost.h"

#include "platform/win32.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

// time() is an inline call of the C library's _time32 through its import pointer; the recorder is
// linked with that pointer wrapped (-Wl,--wrap=_imp___time32), so every time() of the saver lands
// here and reads the seeded clock.
namespace {
bool clockSet = false;
__time32_t clockBase = 0;     // the seed
DWORD clockStartTicks = 0;    // GetTickCount when the seed was set
}  // namespace

extern "C" {
extern __time32_t(__cdecl* realTime32)(__time32_t*) __asm__("___real__imp___time32");
static __time32_t __cdecl SeededTime32(__time32_t* out) {
    __time32_t now;
    if (clockSet) now = clockBase + (__time32_t)((GetTickCount() - clockStartTicks) / 1000);
    else now = realTime32(nullptr);
    if (out) *out = now;
    return now;
}
__time32_t(__cdecl* wrapTime32)(__time32_t*) __asm__("___wrap__imp___time32") = SeededTime32;
}

// The profile calls of the saver and the framework go through the import pointers of kernel32's
// private-profile functions, which the recorder is linked with wrapped as well
// (-Wl,--wrap=_imp__GetPrivateProfileIntA@16 and so on): a file name without a directory then
// names a file in the run's directory, as it would name one in the Windows directory.
namespace {
std::string profileDirectory;  // empty: the real Windows directory

std::string ProfilePath(LPCSTR name) {
    if (!name || profileDirectory.empty() || strpbrk(name, "\\/:")) return name ? name : "";
    return profileDirectory + "\\" + name;
}
}  // namespace

extern "C" {
extern UINT(WINAPI* realGetPrivateProfileIntA)(LPCSTR, LPCSTR, INT, LPCSTR) __asm__(
    "___real__imp__GetPrivateProfileIntA@16");
extern DWORD(WINAPI* realGetPrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR) __asm__(
    "___real__imp__GetPrivateProfileStringA@24");
extern BOOL(WINAPI* realWritePrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPCSTR) __asm__(
    "___real__imp__WritePrivateProfileStringA@16");

static UINT WINAPI RunGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
    return realGetPrivateProfileIntA(section, key, def, file ? ProfilePath(file).c_str() : nullptr);
}
static DWORD WINAPI RunGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size,
                                                LPCSTR file) {
    return realGetPrivateProfileStringA(section, key, def, out, size, file ? ProfilePath(file).c_str() : nullptr);
}
static BOOL WINAPI RunWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    return realWritePrivateProfileStringA(section, key, value, file ? ProfilePath(file).c_str() : nullptr);
}

UINT(WINAPI* wrapGetPrivateProfileIntA)(LPCSTR, LPCSTR, INT, LPCSTR) __asm__(
    "___wrap__imp__GetPrivateProfileIntA@16") = RunGetPrivateProfileIntA;
DWORD(WINAPI* wrapGetPrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR) __asm__(
    "___wrap__imp__GetPrivateProfileStringA@24") = RunGetPrivateProfileStringA;
BOOL(WINAPI* wrapWritePrivateProfileStringA)(LPCSTR, LPCSTR, LPCSTR, LPCSTR) __asm__(
    "___wrap__imp__WritePrivateProfileStringA@16") = RunWritePrivateProfileStringA;
}

// The recorder reads each frame from the screen's context (GetDC of no window), right after the
// saver's paint. A display server may show a window's new picture a little later (Wine puts it on
// the X screen when the program next waits for messages), so the screen's context is handed out
// only once the picture is there: the pending messages are looked at, without taking any, until
// the display has had time to catch up. The saver's own contexts are not affected.
extern "C" {
extern HDC(WINAPI* realGetDC)(HWND) __asm__("___real__imp__GetDC@4");
static HDC WINAPI RunGetDC(HWND window) {
    if (!window) {
        MSG msg;
        DWORD start = GetTickCount();
        do {
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(5);
        } while (GetTickCount() - start < 60);
        GdiFlush();
    }
    return realGetDC(window);
}
HDC(WINAPI* wrapGetDC)(HWND) __asm__("___wrap__imp__GetDC@4") = RunGetDC;
}

namespace record_host {

bool PrepareScreen(int width, int height, int64_t seed, std::string* error) {
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (width != screenWidth || height != screenHeight) {
        char text[160];
        snprintf(text, sizeof text,
                 "--screen %dx%d differs from this display's %dx%d: on Windows the recording is the real screen",
                 width, height, screenWidth, screenHeight);
        *error = text;
        return false;
    }
    clockBase = (__time32_t)seed;
    clockStartTicks = GetTickCount();
    clockSet = true;
    return true;
}

bool DrawDesktop(const std::string& file, std::string* error) {
    *error = "cannot show desktop picture '" + file + "': pictures are not supported by this build";
    return false;
}

bool UseWindowsDirectory(const std::string& dir, std::string* error) {
    DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "windows directory '" + dir + "' is not a directory";
        return false;
    }
    profileDirectory = dir;
    while (profileDirectory.size() > 1 && (profileDirectory.back() == '\\' || profileDirectory.back() == '/'))
        profileDirectory.pop_back();
    return true;
}

std::string WindowsDirectory() {
    if (!profileDirectory.empty()) return profileDirectory;
    char dir[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return std::string();
    return std::string(dir, n);
}

std::string MakeTemporaryDirectory() {
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof base, base);
    if (n == 0 || n >= sizeof base) return std::string();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[MAX_PATH + 64];
        snprintf(name, sizeof name, "%schibisaver-record-%lu-%u", base, (unsigned long)GetCurrentProcessId(),
                 attempt);
        if (CreateDirectoryA(name, nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return std::string();
}

bool CopyDirectoryFiles(const std::string& from, const std::string& to) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    bool ok = true;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (!CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE))
            ok = false;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

void RemoveDirectoryTree(const std::string& dir) {
    if (dir.empty()) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveDirectoryTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
}

bool MakeDirectory(const std::string& dir) {
    return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace record_host
