// Private profile (INI) files on Linux.
#include "win32/kernel.h"

#include <string.h>

UINT GetPrivateProfileIntA(LPCSTR, LPCSTR, INT defaultValue, LPCSTR) { return (UINT)defaultValue; }

DWORD GetPrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR) {
    if (!buffer || size == 0) return 0;
    lstrcpynA(buffer, defaultValue ? defaultValue : "", (int)size);
    return (DWORD)strlen(buffer);
}

BOOL WritePrivateProfileStringA(LPCSTR, LPCSTR, LPCSTR, LPCSTR) { return FALSE; }
