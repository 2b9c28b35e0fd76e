// The desktop's picture on X11, read from the root window, and what else the back end asks X11.
#pragma once
#include "../surface.h"

// Copies the top-left `into.width` x `into.height` pixels of the X11 root window into `into`.
// False (and `into` left as it was) without X11 access.
bool TakeX11Snapshot(const SurfaceView& into);
// Whether an X11 window manager runs on the display (one that follows the desktop conventions).
bool X11WindowManagerRuns();
