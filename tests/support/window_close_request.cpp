/*
 * Opens its own short-lived connection to the display and posts the close message there as a
 * synthetic client event.
 */
#include "tests/support/window_close_request.h"

#ifdef GLIMT_X11
#include <X11/Xlib.h>
#endif

#include <cstdlib>

bool SendWindowCloseRequest(const std::string& display, const std::string& window) {
#ifdef GLIMT_X11
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  // The window id is read as decimal text.
  const Window target = std::strtoul(window.c_str(), nullptr, 10);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  XSendEvent(connection, target, False, NoEventMask, &event);
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
#else
  (void)display;
  (void)window;
  return false;
#endif
}
