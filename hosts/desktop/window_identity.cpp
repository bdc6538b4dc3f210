#include "hosts/desktop/window_identity.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef GLIMT_WINDOW_ICON
#include <png.h>
#endif
#ifdef GLIMT_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#ifdef GLIMT_WINDOW_ICON
namespace embedded {
extern const uint8_t window_icon_48[], window_icon_256[];
extern const std::size_t window_icon_48_size, window_icon_256_size;
}  // namespace embedded
#endif

namespace desktop {
namespace {

// One size of the icon: straight-alpha pixels, red, green, blue and alpha bytes in order.
struct IconPicture {
  int size = 0;
  std::vector<uint8_t> rgba;
};

#ifdef GLIMT_WINDOW_ICON
bool DecodePng(const uint8_t* bytes, std::size_t count, IconPicture& icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, count)) return false;
  image.format = PNG_FORMAT_RGBA;
  if (image.width != image.height) {
    png_image_free(&image);
    return false;
  }
  icon.size = int(image.width);
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) != 0;
}
#endif

std::vector<IconPicture> IconPictures() {
  std::vector<IconPicture> icons;
#ifdef GLIMT_WINDOW_ICON
  IconPicture small, large;
  if (DecodePng(embedded::window_icon_48, embedded::window_icon_48_size, small))
    icons.push_back(std::move(small));
  if (DecodePng(embedded::window_icon_256, embedded::window_icon_256_size, large))
    icons.push_back(std::move(large));
#endif
  return icons;
}

#ifdef GLIMT_X11
// _NET_WM_ICON with every size, so that a dock picks the one it draws best (SDL sets one).
// Each icon is its width, its height and its pixels as ARGB, one long per value.
void SetX11Icons(SDL_Window* window, const std::vector<IconPicture>& icons) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  std::vector<unsigned long> data;
  for (const IconPicture& icon : icons) {
    data.push_back(unsigned(icon.size));
    data.push_back(unsigned(icon.size));
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
      const uint32_t argb = uint32_t{icon.rgba[i + 3]} << 24 | uint32_t{icon.rgba[i]} << 16 |
                            uint32_t{icon.rgba[i + 1]} << 8 | icon.rgba[i + 2];
      data.push_back(argb);
    }
  }
  Display* display = info.info.x11.display;
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  XChangeProperty(display, info.info.x11.window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  XFlush(display);
}
#endif

}  // namespace

void NameApplication() {
  // SDL names the X11 class and the Wayland app id after these; a user's own choice stays.
  setenv("SDL_VIDEO_X11_WMCLASS", GLIMT_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", GLIMT_APP_ID, 0);
  SDL_SetHint("SDL_APP_ID", GLIMT_APP_ID);  // the name newer SDL versions read
}

void SetWindowIcon(SDL_Window* window) {
  const std::vector<IconPicture> icons = IconPictures();
  if (icons.empty()) return;
  const IconPicture& largest = icons.back();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(largest.rgba.data()), largest.size, largest.size, 32,
      largest.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface) {
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
  }
#ifdef GLIMT_X11
  SetX11Icons(window, icons);
#endif
}

}  // namespace desktop
