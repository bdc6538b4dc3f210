// The video's pictures in the studio-range BT.709 4:2:0 YUV that H.264, VP9 and AV1 take.
// Each colour is converted once, at the emulated screen's own size (the DAC's 256 entries of a
// refresh, or the pixels of an RGB refresh), then sharply scaled as YUV with eight bits of
// fraction kept to the end: scaling is linear, so this is the scaled RGB picture converted.
// Chroma is sited and filtered as libswscale does it, so the two agree to within one unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/compose.h"
#include "picture/sharp_scale.h"

// Three planes to write: Y at full size, U and V at half width and half height.
struct YuvPlanes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  std::ptrdiff_t y_stride, u_stride, v_stride;
  int width, height;  // of the Y plane; both even
};

// One colour in the studio range of BT.709, each component times 256.
struct Yuv16 {
  uint16_t y, u, v;
};

// 8-bit full-range RGB to BT.709 studio-range YUV with eight bits of fraction.
Yuv16 RgbToYuv(uint8_t r, uint8_t g, uint8_t b);

class YuvConverter {
 public:
  // The refresh `shown`, sharply scaled to the planes' size.
  void Convert(const pc::ComposedPicture& shown, const YuvPlanes& out);

 private:
  void ConvertColours(const pc::ComposedPicture& shown);
  void ScaleAcross(int src_width, int src_height, int width);
  void ScaleDown(const YuvPlanes& out);

  int src_width_ = 0, src_height_ = 0, width_ = 0, height_ = 0;
  pc::SharpScaler::Axis x_, y_;
  std::vector<Yuv16> source_;        // the screen's pixels
  std::vector<uint16_t> across_y_;   // each source row scaled across: Y, times 256
  std::vector<uint32_t> across_uv_;  // and U, V of each two output pixels side by side, summed
  std::vector<uint32_t> chroma_;     // each output row's pair sums of U then V, times 65536
  std::vector<const uint32_t*> chroma_rows_;  // each output row's, or the same row above it
};
