// The watcher itself: waits for the user's idle time, starts her, waits until she has ended, and
// waits again; held off while something inhibits; her run ended when the desktop locks.
#pragma once

#include <string>

// Runs until SIGTERM, SIGINT or SIGHUP (0), or until its idle service goes away (1). Where a
// screen-saver daemon is in charge it says so and returns 0 at once. With notifyFd >= 0 it
// writes "ready SOURCE" there once it watches, and closes it.
int RunWatcher(unsigned seconds, int notifyFd);

// The daemon in charge on this desktop ("XScreenSaver 6.06", "mate-screensaver"), or empty.
std::string DaemonInCharge();
