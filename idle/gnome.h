// What GNOME adds: its own blank delay, its session's inhibitors, and its question whether
// programs may take screenshots (which her desktop picture needs there).
#pragma once

#include <gio/gio.h>

// GNOME's org.gnome.desktop.session idle-delay in seconds (0: never, or no such setting).
unsigned GnomeIdleDelay();
// Says so on stderr when GNOME's shield would come no later than she does.
void WarnIfGnomeBlanksFirst(unsigned seconds);
// Whether gnome-session holds an idle inhibition now.
bool GnomeSessionInhibited(GDBusConnection* session);
// Asks the desktop portal for one screenshot, as the saver does, so that GNOME asks its user
// whether programs may take them; the picture itself is thrown away. True when allowed.
bool AskGnomeScreenshotPermission(GDBusConnection* session);
