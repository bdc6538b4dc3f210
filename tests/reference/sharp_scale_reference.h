// The sharp scaling rule written plainly, as the scaler first did it: every output pixel
// blended across from its two source pixels, then every output row blended down from two of
// those rows. SharpScaler must give the same bytes; the benchmark runs the two side by side.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/sharp_scale.h"

namespace testing_support {

// Scales a picture of 32-bit pixels in two passes that share one table shape. Scale blends each
// source row across into rows_, then blends pairs of those rows down into dst, whose stride counts
// bytes while source rows lie packed. The axis tables outlive a call and are rebuilt only when
// their sizes change, so one object can serve many frames but not two calls at once.
class ReferenceSharpScaler {
 public:
  void Scale(const uint32_t* src, int src_width, int src_height, uint8_t* dst, int dst_width,
             int dst_height, std::ptrdiff_t dst_stride) {
    if (src_width != src_width_ || dst_width != dst_width_) {
      x_ = MakeAxis(src_width, dst_width);
      src_width_ = src_width;
      dst_width_ = dst_width;
    }
    if (src_height != src_height_ || dst_height != dst_height_) {
      y_ = MakeAxis(src_height, dst_height);
      src_height_ = src_height;
      dst_height_ = dst_height;
    }
    rows_.resize(std::size_t(src_height) * dst_width);
    for (int y = 0; y < src_height; ++y) {
      const uint32_t* in = src + std::size_t(y) * src_width;
      uint32_t* out = rows_.data() + std::size_t(y) * dst_width;
      for (int x = 0; x < dst_width; ++x)
        out[x] = Blend(in[x_.first[x]], in[x_.second[x]], x_.weight[x]);
    }
    const std::size_t bytes = std::size_t(dst_width) * 4;
    for (int y = 0; y < dst_height; ++y) {
      const uint8_t* a =
          reinterpret_cast<const uint8_t*>(rows_.data() + std::size_t(y_.first[y]) * dst_width);
      const uint8_t* b =
          reinterpret_cast<const uint8_t*>(rows_.data() + std::size_t(y_.second[y]) * dst_width);
      uint8_t* out = dst + y * dst_stride;
      const uint16_t w = y_.weight[y], v = uint16_t(256 - w);
      for (std::size_t i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] * v + b[i] * w + 128) >> 8);
    }
  }

 private:
  struct Axis {
    std::vector<int> first, second;
    std::vector<uint16_t> weight;
  };
  // Treats the source as if each pixel were repeated factor times, then samples that line linearly
  // at output pixel centres. With src 2, dst 3 and factor 2, output 1 lands at u = 1.5, between
  // copies 1 and 2, so it mixes pixels 0 and 1 with weight 128.
  static Axis MakeAxis(int src, int dst) {
    const int factor = pc::WholeFactor(src, dst);
    const int wide = src * factor;
    Axis a;
    a.first.resize(dst);
    a.second.resize(dst);
    a.weight.resize(dst);
    for (int i = 0; i < dst; ++i) {
      double u = std::clamp((i + 0.5) * wide / dst - 0.5, 0.0, double(wide - 1));
      const int j = int(u);
      const int k = std::min(j + 1, wide - 1);
      a.first[i] = j / factor;
      a.second[i] = k / factor;
      // Two copies of one pixel need no mixing. Otherwise the weight can round up to 256, which a
      // byte could not hold.
      a.weight[i] = a.first[i] == a.second[i] ? 0 : uint16_t(std::lround((u - j) * 256));
    }
    return a;
  }
  static uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red-blue style pairs share one multiply: weights sum to 256, so each product stays within
    // its 16-bit lane. The top byte comes out zero.
    const uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
    const uint32_t g = ((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8 & 0x00FF00;
    return rb | g;
  }

  int src_width_ = 0, src_height_ = 0, dst_width_ = 0, dst_height_ = 0;
  Axis x_, y_;
  std::vector<uint32_t> rows_;
};

}  // namespace testing_support
