// The video's YUV pictures: converted through the palette and scaled as YUV, against libswscale
// converting the sharply scaled RGB picture as the video once did.
#include "programs/glimt-capture/yuv_converter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Holds one 4:2:0 picture: full-size luma, and u and v halved both ways. At 1440x1080 that is
// 1555200 luma bytes and 388800 in each chroma plane. Width and height must be even, or a quarter
// of the luma size no longer matches rows of width / 2.
struct Planes {
  int width, height;
  std::vector<uint8_t> y, u, v;
  Planes(int w, int h)
      : width(w), height(h), y(std::size_t(w) * h), u(y.size() / 4), v(y.size() / 4) {}
  // The view points into these vectors, so it is usable only while this object lives.
  YuvPlanes View() {
    return {y.data(), u.data(), v.data(), width, width / 2, width / 2, width, height};
  }
};

// The reference: RGB scaled, then libswscale's bilinear RGB to BT.709 studio-range 4:2:0.
Planes ThroughSwscale(const pc::ComposedPicture& shown, int width, int height) {
  std::vector<uint32_t> rgb;
  shown.ToRgb(rgb);
  std::vector<uint32_t> scaled(std::size_t(width) * height);
  pc::SharpScaler scaler;
  scaler.Scale(rgb.data(), shown.width, shown.height, reinterpret_cast<uint8_t*>(scaled.data()),
               width, height, std::ptrdiff_t(width) * 4);
  // BGR0 is the byte order of a 0x00RRGGBB word in little-endian memory. Source and target sizes
  // are equal, so libswscale resizes nothing but the chroma.
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The 1 marks the RGB as full range and the 0 the YUV as studio range; brightness stays 0, and 1
  // << 16 is a factor of 1.0 for contrast and saturation.
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  Planes out(width, height);
  const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(scaled.data())};
  const int src_stride[1] = {width * 4};
  uint8_t* dst[3] = {out.y.data(), out.u.data(), out.v.data()};
  const int dst_stride[3] = {width, width / 2, width / 2};
  sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
  sws_freeContext(sws);
  return out;
}

// Both vectors must have the same length: a's size alone bounds the loop. The bytes promote to
// int, so the difference may go negative before abs.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// Pictures whose every pixel differs from its neighbours: runs of a few pixels in random
// colours, so that every blend of the scaler and every tap of the chroma filter shows.
pc::ComposedPicture IndexedPicture(uint32_t seed) {
  std::mt19937 random(seed);
  pc::ComposedPicture shown;
  shown.width = pc::kGraphicsWidth;
  shown.height = pc::kGraphicsHeight;
  shown.indexed = true;
  for (auto& c : shown.palette)
    for (auto& v : c) v = pc::Expand6(uint8_t(random() % 64));
  // Set after the random fill, so that the first row's alternating 0 and 255 really are black and
  // white.
  shown.palette[0] = {0, 0, 0};
  shown.palette[255] = {255, 255, 255};
  shown.pixels.resize(std::size_t(shown.width) * shown.height);
  for (auto& p : shown.pixels) p = uint8_t(random());
  // Full black and white beside each other, the extremes of every component.
  for (int x = 0; x < shown.width; ++x) shown.pixels[x] = x % 2 ? 255 : 0;
  return shown;
}

// Fills rgb instead of palette and pixels, to take the converter's other input. About three pixels
// in four share one blue, the rest are random 24-bit colours.
pc::ComposedPicture RgbPicture(uint32_t seed) {
  std::mt19937 random(seed);
  pc::ComposedPicture shown;
  shown.width = pc::kTextWidth;
  shown.height = pc::kTextHeight;
  shown.rgb.resize(std::size_t(shown.width) * shown.height);
  for (auto& p : shown.rgb) p = random() % 4 ? 0x0000AA : random() & 0xFFFFFF;
  return shown;
}

TEST(YuvConverter, ColoursAreBt709StudioRange) {
  struct Case {
    uint32_t rgb;
    uint8_t y, u, v;  // rounded
  } cases[] = {
      {0x000000, 16, 128, 128},  {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},   {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128},
  };
  for (const Case& c : cases) {
    const Yuv16 yuv = RgbToYuv(uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb));
    // The components carry eight fraction bits, so adding 128 rounds to nearest: red's luma of
    // about 62.56 is stored near 16015, and (16015 + 128) >> 8 gives 63 where plain truncation
    // would give 62.
    EXPECT_EQ((yuv.y + 128) >> 8, c.y) << std::hex << c.rgb;
    EXPECT_EQ((yuv.u + 128) >> 8, c.u) << std::hex << c.rgb;
    EXPECT_EQ((yuv.v + 128) >> 8, c.v) << std::hex << c.rgb;
  }
}

TEST(YuvConverter, MatchesSwscaleWithinOneUnit) {
  struct Case {
    const char* name;
    pc::ComposedPicture shown;
    int width, height;
  } cases[] = {
      {"indexed 1440x1080", IndexedPicture(1), 1440, 1080},
      {"indexed 960x720", IndexedPicture(2), 960, 720},
      {"indexed native", IndexedPicture(3), 720, 400},
      {"indexed 320x240", IndexedPicture(4), 320, 240},
      {"text 1440x1080", RgbPicture(5), 1440, 1080},
      {"text native", RgbPicture(6), 720, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planes expected = ThroughSwscale(c.shown, c.width, c.height);
    Planes planes(c.width, c.height);
    // A new converter for each case, so nothing carries over from the previous size or picture.
    YuvConverter converter;
    converter.Convert(c.shown, planes.View());
    EXPECT_LE(MaxDifference(planes.y, expected.y), 1);
    EXPECT_LE(MaxDifference(planes.u, expected.u), 1);
    EXPECT_LE(MaxDifference(planes.v, expected.v), 1);
  }
}

}  // namespace
