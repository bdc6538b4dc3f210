// The web machine's screen: each refresh's pixels drawn into the page's canvas with the
// window's sharp scaling (nearest-neighbour up to a whole multiple of the picture at least as
// large as the canvas, then linear down to it by the browser), the newest once a browser frame.
// The page keeps the canvas at 4:3, and full screen centres it on black.
#pragma once

#include <cstdint>
#include <vector>

namespace web {

class CanvasView {
 public:
  // Finds the canvas (#screen) and starts following its size.
  void Open();
  // Shows `width` x `height` pixels (0x00RRGGBB, rows top down) at the browser's next frame.
  void Show(const uint32_t* pixels, int width, int height);
  // Full screen on, or off again; call from a key or mouse handler.
  void ToggleFullScreen();

 private:
  std::vector<uint8_t> rgba_;
};

}  // namespace web
