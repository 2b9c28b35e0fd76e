// How back ends hand input to the USER layer. Coordinates are screen pixels.
#pragma once
#include "win32/base.h"

void PosixPointerInput(int x, int y);              // the pointer moved to (x, y)
void PosixButtonInput(int button, bool down);      // 0 left, 1 right, 2 middle
void PosixKeyInput(int virtualKey, bool down, bool alt);
void PosixFocusInput(bool active);                 // the display gave or took the focus
void PosixCloseInput();                            // the display asked the window to close
// The shown top-level window that receives input, if any.
HWND PosixInputWindow();
