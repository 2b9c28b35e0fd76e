// Starting the saver afresh in the same process: the scene's surfaces are made for one screen
// size, so a window that changes size gets a new scene, from the very arguments and environment
// this one had, rather than a scene stretched or cut to fit.
#pragma once

struct _XDisplay;

// Runs the program again in place of this process: the file it was started from, as it is now
// (a package upgrade may have replaced it), or this very program when that file has gone. Returns only when that fails, after saying
// so on stderr; the caller then goes on as it was.
void X11RunAgain(_XDisplay* display);
