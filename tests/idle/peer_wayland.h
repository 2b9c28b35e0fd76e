// The test peer's Wayland window with an idle inhibitor on it (a video player's, full of film).
#pragma once

bool WaylandInhibit();
bool WaylandRelease();
// Keeps answering the compositor (pings, configures) from the main loop once connected.
void WaylandWatch();
