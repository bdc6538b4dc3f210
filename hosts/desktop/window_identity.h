// What ties the window to the program's desktop entry: the application id (X11's WM_CLASS,
// Wayland's app id) and the window icon, the icon theme's own pictures.
#pragma once

#include <SDL.h>

namespace desktop {

// Before the window opens: names it with the desktop entry's id, unless the user's
// SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS says otherwise.
void NameApplication();
// Gives the window the icon at 48 and 256 pixels (nothing when the build carries none).
void SetWindowIcon(SDL_Window* window);

}  // namespace desktop
