// The window device contexts: GDI makes and keeps them, USER asks for them here and nowhere else.
// GDI knows of a window only its handle and where its client area lies on the screen, which USER
// tells it when it makes a context and whenever that changes; it never looks into USER's windows.
#pragma once
#include "win32/base.h"

// A context that draws into `window`'s client area, which lies at `screenRect` on the screen, or
// into the whole screen for a null window. A BeginPaint context passes `paintClip` (client
// coordinates), to which its drawing is limited.
HDC GdiCreateWindowDc(HWND window, const RECT& screenRect, const RECT* paintClip = nullptr);
// Presents what was drawn and deletes the context; false, doing nothing, when `dc` is none of GDI's.
bool GdiDeleteWindowDc(HDC dc);
// The window's client area now lies at `screenRect` on the screen (an empty rectangle once the
// window is gone): the contexts made for it draw there from now on.
void GdiWindowMoved(HWND window, const RECT& screenRect);
