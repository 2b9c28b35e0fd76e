// Linked into the browser's saver: the web back end and its dialogs are the program's display.
#include "web.h"

namespace {
const bool registered = (RegisterDesktopBackend(&CreateWebBackend, WebDialogPresenter()), true);
}  // namespace
