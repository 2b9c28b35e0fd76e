// The browser's back end of the Linux Win32 subset: the screen is the page's canvas, the clock is
// the page's (or a virtual one the page steps), the wait yields to the browser, input comes from
// the page's events, sound plays through Web Audio and the dialogs are HTML controls.
//
// The page (web/chibisaver-page.js) makes one module per run, as a desktop starts one process per
// run, and hands it `Module.chibiPage`: the screen's size, the desktop picture, the run's options
// and what shows the canvas, the sound and the dialog. The EM_JS functions (chibi_web_*) of these
// files are all the module says to it.
#pragma once
#include "platform/posix/backend.h"

#include <memory>
#include <string>

// The back end, made when the program first needs its display; it registers as the desktop's.
std::unique_ptr<Backend> CreateWebBackend(std::string* whyNot);
// The dialogs on the page.
DialogPresenter& WebDialogPresenter();

namespace web {

// Yields to the browser until `ms` have passed (forever when negative) or the page wakes the
// module: input arrived, the test stepped the virtual clock, a dialog ended.
void WaitForPage(double ms);
// Ends a wait in progress at its next turn (the page's callbacks call it when input arrives).
void Wake();
// A run option the page was given (the URL's), or `fallback`.
int Option(const char* name, int fallback);

// Input that arrived while the module waited: queued by the page's event callbacks and handed to
// USER by the loop, which is the only one to run USER.
void InstallInput(bool wallpaper, double pixelRatio);
void RemoveInput();
// Hands what has arrived to USER; true when there was any.
bool DeliverInput();
// Where the pointer is, when the page has seen it; false before any pointer event.
bool KnownPointer(int* x, int* y);

}  // namespace web
