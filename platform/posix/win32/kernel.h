// KERNEL services of the Linux Win32 subset: handles, the named guard, files, memory blocks,
// profile files, module information, strings.
#pragma once
#include "base.h"

// Declares the non-window system services: error codes, mutexes, files, memory blocks, profile
// settings, module names, time and strings. Failures are mostly reported in two steps, a special
// return value and then a code from GetLastError, which must be read before another call replaces
// it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define HFILE_ERROR ((HFILE)-1)

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
// CreateMutexA still returns a usable handle in this case, so callers learn that the name was
// taken only from GetLastError.
#define ERROR_ALREADY_EXISTS 183

#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
// Equals STANDARD_RIGHTS_REQUIRED, SYNCHRONIZE and bit 0 combined.
#define MUTEX_ALL_ACCESS 0x001F0001

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
// Fixed and zeroed: for fixed memory the returned handle is itself the address, so no lock is
// needed.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Counts the terminator, which leaves 259 characters for the path.
#define MAX_PATH 260

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

DWORD GetLastError(void);
void SetLastError(DWORD code);
BOOL CloseHandle(HANDLE object);

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Failure is INVALID_HANDLE_VALUE, which is -1, so a null test does not catch it.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
// Takes the int file type, whose failure value is HFILE_ERROR, and not a HANDLE.
LONG _llseek(HFILE file, LONG offset, int origin);
LONG _hread(HFILE file, LPVOID buffer, LONG count);

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size);
LPSTR GetCommandLineA(void);
// Wraps to zero after about 49.7 days. Unsigned subtraction stays right across the wrap: 0x10 -
// 0xFFFFFFF0 is 0x20, or 32 ms.
DWORD GetTickCount(void);
void Sleep(DWORD milliseconds);

int lstrcmpiA(LPCSTR a, LPCSTR b);
// The size includes the terminator: "Hello" with size 4 becomes "Hel".
LPSTR lstrcpynA(LPSTR to, LPCSTR from, int size);
