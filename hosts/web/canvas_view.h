// The web machine's screen: each refresh's pixels shown in the page's canvas with the window's
// sharp scaling, done here by the same SharpScaler as the desktop's, so the browser only copies
// it. The canvas is as large as its place on screen in device pixels, but for an axis along
// which the place is a whole multiple of the picture: there the scaling only repeats pixels,
// so the canvas keeps the picture's own size on that axis and the compositor repeats them
// (pixelated), which gives the same pixels for a fraction of the copying. Each paint puts in
// only the rows that a new refresh changed, and none when nothing changed. The page keeps the
// canvas at 4:3, and full screen centres it on black.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/sharp_scale.h"

namespace web {

// The rows [first, end) of the canvas's picture at `pixels` (RGBA, `width` x `height`) that
// the last paint changed; the compositor shows it `place_width` x `place_height`.
// The page reads it as 32-bit words in this order.
struct PaintedBand {
  int32_t pixels;  // address in the program's memory
  int32_t width, height, first, end;
  int32_t source;  // the picture before scaling, RGBA: for tests
  int32_t source_width, source_height;
  int32_t place_width, place_height;
};


class CanvasView {
 public:
  // Finds the canvas (#screen) and starts following its size.
  void Open();
  // Takes `width` x `height` pixels (0x00RRGGBB, rows top down) and has the page paint them.
  void Show(const uint32_t* pixels, int width, int height);
  // The newest picture sharply scaled for a place of `width` x `height` device pixels: the
  // band of the canvas's rows that differ from the last paint (all of them at a new size).
  // Called by the page's paint.
  const PaintedBand& Paint(int width, int height);
  // Full screen on, or off again; call from a key or mouse handler.
  void ToggleFullScreen();

 private:
  std::vector<uint32_t> source_;  // the newest picture as RGBA bytes
  int source_width_ = 0, source_height_ = 0;
  std::vector<uint8_t> changed_;  // a flag per source row: changed since the last paint
  bool repaint_all_ = true;       // a new size on either side
  pc::SharpScaler scaler_;
  std::vector<uint32_t> scaled_;
  PaintedBand band_{};
};

}  // namespace web
