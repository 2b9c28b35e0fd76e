// Sound and input-method services on Linux.
#include "backend.h"
#include "paths.h"
#include "win32/mm.h"

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    if (!sound) return CurrentBackend().StopSound();
    return CurrentBackend().PlaySound(PosixMapPath(sound), flags);
}

// There are no input-method windows on this platform.
HWND ImmGetDefaultIMEWnd(HWND) { return nullptr; }
