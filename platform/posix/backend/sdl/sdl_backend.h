// The desktop back end of SDL2's window, input and sound, with X11's picture, present and grab
// where SDL runs on X11 (sdl_backend.cpp).
#pragma once
#include "../../backend.h"

#include <memory>
#include <string>

class X11Display;

// The back end on SDL's display, with `display` (null off X11) for the desktop's picture, the
// present and the grab; `chosen` when the user chose SDL's video driver himself. Null, with a
// reason, where SDL finds no desktop's display.
std::unique_ptr<Backend> CreateSdlBackend(std::unique_ptr<X11Display> display, bool chosen, std::string* whyNot);
