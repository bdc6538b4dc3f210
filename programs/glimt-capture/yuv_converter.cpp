#include "programs/glimt-capture/yuv_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Yuv16 RgbToYuv(uint8_t r, uint8_t g, uint8_t b) {
  // BT.709: Kr 0.2126, Kb 0.0722; Y spans 16..235 and U, V 16..240 (219 and 224 steps of 255).
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double luma = kr * r + kg * g + kb * b;
  const double y = 16 + luma * 219 / 255;
  const double u = 128 + (b - luma) / (2 * (1 - kb)) * 224 / 255;
  const double v = 128 + (r - luma) / (2 * (1 - kr)) * 224 / 255;
  return {uint16_t(std::lround(y * 256)), uint16_t(std::lround(u * 256)),
          uint16_t(std::lround(v * 256))};
}

void YuvConverter::Convert(const pc::ComposedPicture& shown, const YuvPlanes& out) {
  if (shown.width != src_width_ || out.width != width_) {
    x_ = pc::SharpScaler::MakeAxis(shown.width, out.width);
    src_width_ = shown.width;
    width_ = out.width;
  }
  if (shown.height != src_height_ || out.height != height_) {
    y_ = pc::SharpScaler::MakeAxis(shown.height, out.height);
    src_height_ = shown.height;
    height_ = out.height;
  }
  ConvertColours(shown);
  ScaleAcross(shown.width, shown.height, out.width);
  ScaleDown(out);
}

// Through the palette for an indexed refresh (256 conversions), pixel by pixel otherwise.
void YuvConverter::ConvertColours(const pc::ComposedPicture& shown) {
  const std::size_t count = std::size_t(shown.width) * shown.height;
  source_.resize(count);
  if (shown.indexed) {
    Yuv16 table[256];
    for (int i = 0; i < 256; ++i)
      table[i] = RgbToYuv(shown.palette[i][0], shown.palette[i][1], shown.palette[i][2]);
    for (std::size_t i = 0; i < count; ++i) source_[i] = table[shown.pixels[i]];
    return;
  }
  // Text mode and split-palette refreshes hold long runs of one colour: the last one is kept.
  uint32_t last = ~0u;
  Yuv16 yuv{};
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t rgb = shown.rgb[i];
    if (rgb != last) {
      yuv = RgbToYuv(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
      last = rgb;
    }
    source_[i] = yuv;
  }
}

// Each source row across to the output width. Chroma goes straight to the sums of horizontal
// pairs that libswscale makes it of, both pixels of a pair weighted alike.
void YuvConverter::ScaleAcross(int src_width, int src_height, int width) {
  const int half = width / 2;
  across_y_.resize(std::size_t(src_height) * width);
  across_uv_.resize(std::size_t(src_height) * width);
  for (int row = 0; row < src_height; ++row) {
    const Yuv16* in = source_.data() + std::size_t(row) * src_width;
    uint16_t* y = across_y_.data() + std::size_t(row) * width;
    uint32_t* u = across_uv_.data() + std::size_t(row) * width;
    uint32_t* v = u + half;
    // The width is even: pixels 2i and 2i + 1 make chroma pair i.
    for (int i = 0; i < half; ++i) {
      uint32_t pu = 0, pv = 0;  // times 65536
      for (int x = 2 * i; x < 2 * i + 2; ++x) {
        const Yuv16 a = in[x_.first[x]], b = in[x_.second[x]];
        const uint32_t w = x_.weight[x], keep = 256 - w;
        y[x] = uint16_t((a.y * keep + b.y * w + 128) >> 8);
        pu += a.u * keep + b.u * w;
        pv += a.v * keep + b.v * w;
      }
      u[i] = (pu + 128) >> 8;  // the pair's sum, times 256
      v[i] = (pv + 128) >> 8;
    }
  }
}

// Down to the output rows: Y rounded at once; chroma kept exact per row, then each chroma row,
// which sits between two picture rows, takes the rows around it with weights 1, 3, 3, 1 (the
// edge rows repeated). The sharp scale repeats most rows whole: a row blended as the one above
// it is copied, not computed again, and so is a chroma row made of the same rows.
void YuvConverter::ScaleDown(const YuvPlanes& out) {
  const int width = out.width, height = out.height, half = width / 2;
  chroma_.resize(std::size_t(height) * width);
  chroma_rows_.resize(height);
  for (int row = 0; row < height; ++row) {
    const int first = y_.first[row], second = y_.second[row];
    const uint32_t w = y_.weight[row], keep = 256 - w;
    uint8_t* y = out.y + row * out.y_stride;
    if (row > 0 && first == y_.first[row - 1] && second == y_.second[row - 1] &&
        w == y_.weight[row - 1]) {
      std::memcpy(y, y - out.y_stride, std::size_t(width));
      chroma_rows_[row] = chroma_rows_[row - 1];
      continue;
    }
    const uint16_t* ya = across_y_.data() + std::size_t(first) * width;
    const uint16_t* yb = across_y_.data() + std::size_t(second) * width;
    for (int x = 0; x < width; ++x) y[x] = uint8_t((ya[x] * keep + yb[x] * w + (1 << 15)) >> 16);
    const uint32_t* ca = across_uv_.data() + std::size_t(first) * width;
    const uint32_t* cb = across_uv_.data() + std::size_t(second) * width;
    uint32_t* c = chroma_.data() + std::size_t(row) * width;
    for (int x = 0; x < width; ++x) c[x] = ca[x] * keep + cb[x] * w;  // at most 2 * 255 << 16
    chroma_rows_[row] = c;
  }
  const uint32_t* last[4] = {};
  for (int cy = 0; cy < height / 2; ++cy) {
    const auto row = [&](int y) { return chroma_rows_[std::size_t(std::clamp(y, 0, height - 1))]; };
    const uint32_t* r[4] = {row(2 * cy - 1), row(2 * cy), row(2 * cy + 1), row(2 * cy + 2)};
    uint8_t* u = out.u + cy * out.u_stride;
    uint8_t* v = out.v + cy * out.v_stride;
    if (cy > 0 && std::equal(r, r + 4, last)) {
      std::memcpy(u, u - out.u_stride, std::size_t(half));
      std::memcpy(v, v - out.v_stride, std::size_t(half));
      continue;
    }
    std::copy(r, r + 4, last);
    // Weights 8 in all, pairs of 2, 16 bits of fraction: at most 2^29, and 20 bits to shift.
    for (int x = 0; x < half; ++x)
      u[x] = uint8_t((r[0][x] + 3 * (r[1][x] + r[2][x]) + r[3][x] + (1u << 19)) >> 20);
    for (int x = half; x < width; ++x)
      v[x - half] = uint8_t((r[0][x] + 3 * (r[1][x] + r[2][x]) + r[3][x] + (1u << 19)) >> 20);
  }
}
