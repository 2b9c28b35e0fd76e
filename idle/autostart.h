// The XDG autostart entry that GNOME, Plasma, MATE and Xfce start at every login, with the
// session's own environment: ${XDG_CONFIG_HOME:-~/.config}/autostart/chibisaver-idle.desktop.
#pragma once

#include <string>

std::string AutostartPath();  // empty without HOME or XDG_CONFIG_HOME
// Writes the entry for `program --after TIME` in one step (a crash leaves the old one or the new one).
bool WriteAutostartEntry(const std::string& program, unsigned seconds, std::string* error);
// The Exec line of the entry there now, or empty.
std::string AutostartExec();
// Removes it; true when there was one.
bool RemoveAutostartEntry();
// One argument of an Exec line, quoted as desktops read those lines: a reserved character or a
// blank puts it in double quotes, with \, ", ` and $ escaped, and % doubled; empty when the
// argument cannot be written there (a control character).
std::string ExecArgument(const std::string& arg);
