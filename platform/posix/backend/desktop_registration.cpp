// Linked into every program that shows the saver on a display: it hands the desktop back end and
// the desktop's dialogs to the layer, whose core knows only the headless ones.
#include "../backend.h"

namespace {
const bool registered = (RegisterDesktopBackend(&CreateDesktopBackend, GtkDialogPresenter()), true);
}  // namespace
