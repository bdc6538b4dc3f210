// The web machine's screen: each refresh's pixels drawn into the page's canvas at 4:3 with the
// window's sharp scaling (nearest-neighbour up to a whole multiple of the picture at least as
// large as the canvas, then linear down to it), once per browser frame, letterboxed in black.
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
