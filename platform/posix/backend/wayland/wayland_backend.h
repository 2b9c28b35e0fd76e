// The desktop back end on a Wayland compositor (wayland_backend.cpp).
#pragma once
#include "../../backend.h"

#include <memory>
#include <string>

// The back end on the compositor that WAYLAND_DISPLAY names; null, with a reason, without one
// that can show the saver.
std::unique_ptr<Backend> CreateWaylandBackend(std::string* whyNot);
