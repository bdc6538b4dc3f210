#include "hosts/desktop/x11_watch.h"

#ifdef GLIMT_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

#include <atomic>

namespace desktop {
namespace {

std::atomic<bool> window_lost{false};
std::atomic<bool> display_lost{false};

#ifdef GLIMT_X11
int (*sdl_error_handler)(Display*, XErrorEvent*) = nullptr;

// Requests on a window or drawable that no longer exists: someone destroyed our window.
int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    window_lost = true;
    return 0;
  }
  return sdl_error_handler ? sdl_error_handler(display, error) : 0;
}

// The connection is gone. Returning (instead of exiting) leaves Xlib's display marked dead.
int OnXConnectionError(Display*) {
  display_lost = true;
  window_lost = true;
  return 0;
}
void OnXConnectionLost(Display*, void*) {
  display_lost = true;
  window_lost = true;
}
#endif

}  // namespace

void WatchX11(SDL_Window* window) {
#ifdef GLIMT_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  sdl_error_handler = XSetErrorHandler(&OnXError);
  XSetIOErrorHandler(&OnXConnectionError);
  XSetIOErrorExitHandler(info.info.x11.display, &OnXConnectionLost, nullptr);
#else
  (void)window;
#endif
}

bool X11WindowLost() { return window_lost; }
bool X11DisplayLost() { return display_lost; }

}  // namespace desktop
