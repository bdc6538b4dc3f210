#include "picture/sharp_scale.h"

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
// source pixels j / factor and (j + 1) / factor, the same one except at a source pixel's edge.
SharpScaler::Axis SharpScaler::MakeAxis(int src, int dst) {
  Axis a;
  a.factor = WholeFactor(src, dst);
  a.whole = src * a.factor == dst;
  const int wide = src * a.factor;
  a.first.resize(dst);
  a.second.resize(dst);
  a.weight.resize(dst);
  for (int i = 0; i < dst; ++i) {
    double u = (i + 0.5) * wide / dst - 0.5;
    u = std::clamp(u, 0.0, double(wide - 1));
    const int j = int(u);
    const int k = std::min(j + 1, wide - 1);
    a.first[i] = j / a.factor;
    a.second[i] = k / a.factor;
    a.weight[i] = a.first[i] == a.second[i] ? 0 : uint16_t(std::lround((u - j) * 256));
  }
  return a;
}

namespace {

// Each pixel `factor` times: the nearest-neighbour step of a whole multiple.
void RepeatPixels(const uint32_t* in, int count, int factor, uint32_t* out) {
  for (int x = 0; x < count; ++x, out += factor) std::fill_n(out, factor, in[x]);
}

// Rows `a` and `b` blended byte by byte, b with weight w / 256. a * (256 - w) + b * w + 128
// stays below 65536, so the loop runs in 16-bit lanes.
void BlendRows(const uint8_t* a, const uint8_t* b, uint16_t w, std::size_t bytes, uint8_t* out) {
  const uint16_t v = uint16_t(256 - w);
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = uint8_t(uint16_t(a[i] * v + b[i] * w + 128) >> 8);
}

}  // namespace

const uint32_t* SharpScaler::Across(const uint32_t* src, int y) {
  if (row_of_[0] == y) return rows_[0].data();
  if (row_of_[1] == y) return rows_[1].data();
  // Rows are asked for top down: the one to replace is the one further up.
  const int slot = row_of_[0] < row_of_[1] ? 0 : 1;
  row_of_[slot] = y;
  uint32_t* out = rows_[slot].data();
  const uint32_t* in = src + std::size_t(y) * src_width_;
  if (x_.whole) {
    RepeatPixels(in, src_width_, x_.factor, out);
  } else {
    // Most output pixels lie inside one source pixel and copy it; only those at a source
    // pixel's edge blend two, each byte as BlendRows blends it, two bytes at a time in the
    // halves of a 32-bit word (a * (256 - w) + b * w + 128 stays below 65536).
    const int* first = x_.first.data();
    const int* second = x_.second.data();
    const uint16_t* weight = x_.weight.data();
    for (int x = 0, n = dst_width_; x < n; ++x) {
      const uint32_t a = in[first[x]];
      const uint32_t w = weight[x];
      if (w == 0) {
        out[x] = a;
        continue;
      }
      const uint32_t b = in[second[x]], v = 256 - w;
      const uint32_t even = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
      const uint32_t odd = ((a >> 8 & 0x00FF00FFu) * v + (b >> 8 & 0x00FF00FFu) * w + 0x00800080u);
      out[x] = (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
    }
  }
  return out;
}

void SharpScaler::PrepareAxes(int src_width, int src_height, int dst_width, int dst_height) {
  if (src_width != src_width_ || dst_width != dst_width_) {
    x_ = MakeAxis(src_width, dst_width);
    src_width_ = src_width;
    dst_width_ = dst_width;
    for (auto& row : rows_) row.resize(std::size_t(dst_width));
  }
  if (src_height != src_height_ || dst_height != dst_height_) {
    y_ = MakeAxis(src_height, dst_height);
    src_height_ = src_height;
    dst_height_ = dst_height;
  }
  row_of_ = {-1, -1};  // a new picture
}

// A row of one source row is a copy of it scaled across; a row at a source row's edge blends
// two.
void SharpScaler::ScaleRow(const uint32_t* src, int y, uint8_t* out) {
  const std::size_t bytes = std::size_t(dst_width_) * 4;
  const int first = y_.first[y];
  const uint16_t w = y_.weight[y];
  const uint8_t* a = reinterpret_cast<const uint8_t*>(Across(src, first));
  if (w == 0) {
    std::memcpy(out, a, bytes);
  } else {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(Across(src, y_.second[y]));
    BlendRows(a, b, w, bytes, out);
  }
}

void SharpScaler::Scale(const uint32_t* src, int src_width, int src_height, uint8_t* dst,
                        int dst_width, int dst_height, std::ptrdiff_t dst_stride) {
  PrepareAxes(src_width, src_height, dst_width, dst_height);
  for (int y = 0; y < dst_height; ++y) ScaleRow(src, y, dst + y * dst_stride);
}

std::pair<int, int> SharpScaler::ScaleChanged(const uint32_t* src, int src_width, int src_height,
                                              const std::vector<uint8_t>& changed, uint8_t* dst,
                                              int dst_width, int dst_height,
                                              std::ptrdiff_t dst_stride) {
  PrepareAxes(src_width, src_height, dst_width, dst_height);
  int first = dst_height, end = 0;
  for (int y = 0; y < dst_height; ++y) {
    if (!changed[std::size_t(y_.first[y])] && !changed[std::size_t(y_.second[y])]) continue;
    ScaleRow(src, y, dst + y * dst_stride);
    first = std::min(first, y);
    end = y + 1;
  }
  return first < end ? std::pair{first, end} : std::pair{0, 0};
}

}  // namespace pc
