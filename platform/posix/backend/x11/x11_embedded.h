// The desktop back end under an XScreenSaver daemon: the daemon's window (XSCREENSAVER_WINDOW) is
// the saver's screen, and the daemon owns input and ending.
#pragma once
#include "../../backend.h"

#include <memory>

class X11Display;

std::unique_ptr<Backend> CreateEmbeddedBackend(std::unique_ptr<X11Display> display, unsigned long window);
