// StretchDIBits on Linux.
#include "gdi_internal.h"
#include "win32/gdi.h"

int StretchDIBits(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) {
    return 0;
}
