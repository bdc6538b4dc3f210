#include "picture/sharp_scale.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/reference/sharp_scale_reference.h"

namespace {

struct Sizes {
  int src_w, src_h, dst_w, dst_h;
};
constexpr Sizes kSizes[] = {
    {320, 200, 1440, 1080}, {720, 400, 1440, 1080}, {320, 200, 720, 400}, {320, 200, 640, 480}};

template <typename Scaler = pc::SharpScaler>
std::vector<uint32_t> Scaled(const std::vector<uint32_t>& src, const Sizes& s, int pad = 0) {
  const int stride = (s.dst_w + pad) * 4;
  std::vector<uint8_t> out(std::size_t(stride) * s.dst_h, 0xEE);
  Scaler scaler;
  scaler.Scale(src.data(), s.src_w, s.src_h, out.data(), s.dst_w, s.dst_h, stride);
  std::vector<uint32_t> pixels(std::size_t(s.dst_w) * s.dst_h);
  for (int y = 0; y < s.dst_h; ++y)
    for (int x = 0; x < s.dst_w; ++x) {
      const uint8_t* p = &out[std::size_t(y) * stride + x * 4];
      pixels[std::size_t(y) * s.dst_w + x] = uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
  return pixels;
}

TEST(SharpScale, WholeFactorIsTheSmallestReachingTheTargetWithinTheLimit) {
  // 4 x 320 = 1280 falls short of 1440, so the factor is 5. In the last case 4000 would need 13,
  // but 6 x 320 = 1920 is the most that fits in 2048.
  EXPECT_EQ(pc::WholeFactor(320, 1440), 5);
  EXPECT_EQ(pc::WholeFactor(200, 1080), 6);
  EXPECT_EQ(pc::WholeFactor(720, 1440), 2);
  EXPECT_EQ(pc::WholeFactor(320, 100), 1);
  EXPECT_EQ(pc::WholeFactor(320, 4000, 2048), 6);
}

TEST(SharpScale, AWholeMultipleIsPlainNearestNeighbour) {
  const Sizes s{320, 200, 960, 600};
  std::vector<uint32_t> src(320 * 200);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  const auto out = Scaled(src, s, 3);  // padded rows: the stride is honoured
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x)
      ASSERT_EQ(out[y * 960 + x], src[(y / 3) * 320 + x / 3]) << x << "," << y;
}

TEST(SharpScale, FlatStaysFlatAndOnePixelLinesKeepASolidCore) {
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(testing::Message()
                 << s.src_w << "x" << s.src_h << " to " << s.dst_w << "x" << s.dst_h);
    const std::vector<uint32_t> flat(std::size_t(s.src_w) * s.src_h, 0x3A7F05);
    for (uint32_t v : Scaled(flat, s)) ASSERT_EQ(v, 0x3A7F05u);

    // One white column and one white row on black: each comes out as a run of pure white at
    // least the whole factor less one wide, with at most one blended pixel on either side.
    std::vector<uint32_t> cross(std::size_t(s.src_w) * s.src_h, 0);
    const int cx = s.src_w / 3, cy = s.src_h / 3;
    for (int y = 0; y < s.src_h; ++y) cross[std::size_t(y) * s.src_w + cx] = 0xFFFFFF;
    for (int x = 0; x < s.src_w; ++x) cross[std::size_t(cy) * s.src_w + x] = 0xFFFFFF;
    const auto out = Scaled(cross, s);
    auto count = [](auto pixel_at, int n, int& pure, int& blended) {
      pure = blended = 0;
      for (int i = 0; i < n; ++i) {
        const uint32_t v = pixel_at(i);
        pure += v == 0xFFFFFF;
        blended += v != 0 && v != 0xFFFFFF;
      }
    };
    int pure, blended;
    const int row = s.dst_h - 1, column = s.dst_w - 1;  // a row and a column off the white ones
    count([&](int x) { return out[std::size_t(row) * s.dst_w + x]; }, s.dst_w, pure, blended);
    EXPECT_GE(pure, s.dst_w / s.src_w - 1);
    EXPECT_LE(blended, 2);
    count([&](int y) { return out[std::size_t(y) * s.dst_w + column]; }, s.dst_h, pure, blended);
    EXPECT_GE(pure, s.dst_h / s.src_h - 1);
    EXPECT_LE(blended, 2);
  }
}

TEST(SharpScale, GivesTheReferenceScalersBytes) {
  // The window's usual sizes (whole multiples across, a linear step down), the video's, the
  // text mode's, a window smaller than the picture, and odd sizes on both axes.
  constexpr Sizes kCases[] = {{320, 200, 960, 720},  {320, 200, 1440, 1080}, {320, 200, 2560, 1920},
                              {720, 400, 960, 720},  {720, 400, 1440, 1080}, {720, 400, 720, 400},
                              {320, 200, 1277, 959}, {320, 200, 200, 150},   {720, 400, 333, 251}};
  for (const Sizes& s : kCases) {
    SCOPED_TRACE(testing::Message()
                 << s.src_w << "x" << s.src_h << " to " << s.dst_w << "x" << s.dst_h);
    std::vector<uint32_t> src(std::size_t(s.src_w) * s.src_h);
    uint32_t seed = 0x9E3779B9u;
    for (auto& p : src) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      p = seed & 0xFFFFFF;
    }
    EXPECT_EQ(Scaled(src, s, 5), Scaled<testing_support::ReferenceSharpScaler>(src, s, 5));
  }
}

}  // namespace
