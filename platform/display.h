// Whether a window can be shown at all.
#pragma once

// True when the environment names a display to open windows on: DISPLAY or
// WAYLAND_DISPLAY is set and not empty, or QT_QPA_PLATFORM chooses the window
// system (e.g. "offscreen" for tests). Without one the toolkit would abort.
bool HasDisplay();
