// The one header through which the system reaches its platform services.
// On Windows these are the real Win32 headers; on Linux they are our own declarations of
// exactly the subset the system calls (platform/posix/win32/).
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <imm.h>
#else
#include "posix/win32/base.h"
#include "posix/win32/kernel.h"
#include "posix/win32/user.h"
#include "posix/win32/gdi.h"
#include "posix/win32/mm.h"
#endif

// The run-time library's generator and clock. On Windows they are the C library's own; on Linux
// platform/posix/runtime.cpp provides the same generator.
#include <stdlib.h>
#include <time.h>
#include <string.h>
#include <stdio.h>
