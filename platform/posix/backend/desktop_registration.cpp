// Linked into every program that shows the saver on a display: it hands the desktop back end to
// the layer, whose core knows only the headless one.
#include "../backend.h"

namespace {
const bool registered = (RegisterDesktopBackend(&CreateDesktopBackend), true);
}  // namespace
