// Another program may take the window away: destroy it (BadWindow on our next request) or cut
// the X connection (xkill). Xlib's default answer to both is to print and exit(1) from inside
// whatever call noticed; the show should end as if the window were closed instead. This keeps
// Xlib from ending the process and says when it happened.
#pragma once

#include <SDL.h>

namespace desktop {

// Starts watching the X display of `window` (nothing when it is not an X11 window).
void WatchX11(SDL_Window* window);
// True once the window was destroyed or the connection cut by someone else.
bool X11WindowLost();
// True once the connection itself is gone: nothing of SDL's video may be called again.
bool X11DisplayLost();

}  // namespace desktop
