// Whether a window can be shown at all.
#pragma once

#include "platform/result.h"

// True when the environment names a display to open windows on: DISPLAY or
// WAYLAND_DISPLAY is set and not empty, or QT_QPA_PLATFORM chooses the window
// system (e.g. "offscreen" for tests). Without one the toolkit would abort.
bool HasDisplay();

// Whether the display the toolkit will open answers, found out before the
// toolkit is loaded (it aborts the program when its display cannot be
// reached). A QT_QPA_PLATFORM list ("xcb", "wayland", "offscreen;xcb", ...)
// is checked entry by entry, and platforms without a display server count as
// reachable; without it, the X display in DISPLAY or the Wayland display in
// WAYLAND_DISPLAY will do. The Failure names the display and the variable.
Status CheckDisplayReachable();
