#include "machine/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pc {

int WholeFactor(int size, int target, int limit) {
  int factor = std::max(1, (target + size - 1) / size);
  if (limit > 0) factor = std::max(1, std::min(factor, limit / size));
  return factor;
}

// The intermediate picture repeats each source pixel `factor` times; a linear sample at the
// centre of output pixel i falls between intermediate pixels j and j + 1, that is between
// source pixels j / factor and (j + 1) / factor.
SharpScaler::Axis SharpScaler::MakeAxis(int src, int dst) {
  const int factor = WholeFactor(src, dst);
  const int wide = src * factor;
  Axis a;
  a.first.resize(dst);
  a.second.resize(dst);
  a.weight.resize(dst);
  for (int i = 0; i < dst; ++i) {
    double u = (i + 0.5) * wide / dst - 0.5;
    u = std::clamp(u, 0.0, double(wide - 1));
    const int j = int(u);
    const int k = std::min(j + 1, wide - 1);
    a.first[i] = j / factor;
    a.second[i] = k / factor;
    a.weight[i] = a.first[i] == a.second[i] ? 0 : uint16_t(std::lround((u - j) * 256));
  }
  return a;
}

namespace {

// (a * (256 - w) + b * w) / 256 on each of the four bytes of a pixel, rounded.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
  const uint32_t g = ((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8 & 0x00FF00;
  return rb | g;
}

}  // namespace

void SharpScaler::Scale(const uint32_t* src, int src_width, int src_height, uint8_t* dst,
                        int dst_width, int dst_height, std::ptrdiff_t dst_stride) {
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
  // Across first, once per source row: the output rows blend two of these.
  rows_.resize(std::size_t(src_height) * dst_width);
  for (int y = 0; y < src_height; ++y) {
    const uint32_t* in = src + std::size_t(y) * src_width;
    uint32_t* out = rows_.data() + std::size_t(y) * dst_width;
    for (int x = 0; x < dst_width; ++x) out[x] = Blend(in[x_.first[x]], in[x_.second[x]], x_.weight[x]);
  }
  // Then down: whole rows with one weight, bytes at a time so the loop runs wide.
  const std::size_t bytes = std::size_t(dst_width) * 4;
  for (int y = 0; y < dst_height; ++y) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(rows_.data() + std::size_t(y_.first[y]) * dst_width);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(rows_.data() + std::size_t(y_.second[y]) * dst_width);
    uint8_t* out = dst + y * dst_stride;
    const uint16_t w = y_.weight[y], v = uint16_t(256 - w);
    if (w == 0) {
      std::memcpy(out, a, bytes);
      continue;
    }
    for (std::size_t i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] * v + b[i] * w + 128) >> 8);
  }
}

}  // namespace pc
