// Closing a window as a window manager's close button does, for the windowed tests (a virtual
// X server has no window manager to ask).
#pragma once

#include <string>

// Sends WM_DELETE_WINDOW to `window` (as xdotool names it) on `display`; false when the
// display cannot be reached or this build has no Xlib.
bool SendWindowCloseRequest(const std::string& display, const std::string& window);
