// The oracle programs of tests/oracle include <windows.h>; on Linux that is our Win32 subset, plus
// the few calls that only the oracles make (tests/wine/posix/oracle_host.cpp).
#pragma once
#include "platform/win32.h"

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL DeleteFileA(LPCSTR path);
