// The video's picture conversion for one refresh at 1440x1080, in time per output pixel: the
// palette road (the DAC to YUV once, then lookups and a YUV sharp scale) beside the general one
// it replaced (the RGB sharp scale, then libswscale's RGB to YUV 4:2:0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

#include "programs/glimt-capture/yuv_converter.h"

namespace {

constexpr int kWidth = 1440, kHeight = 1080;

// A mode 13h refresh of small blobs in many colours, as the scenes draw them.
pc::ComposedPicture Refresh() {
  std::mt19937 random(7);
  pc::ComposedPicture shown;
  shown.width = pc::kGraphicsWidth;
  shown.height = pc::kGraphicsHeight;
  shown.indexed = true;
  for (auto& c : shown.palette)
    for (auto& v : c) v = uint8_t(random());
  shown.pixels.resize(std::size_t(shown.width) * shown.height);
  for (std::size_t i = 0; i < shown.pixels.size(); ++i)
    shown.pixels[i] = uint8_t(i / 4 + random() % 3);
  return shown;
}

void PerPixel(benchmark::State& state) {
  state.counters["per_pixel"] =
      benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

struct Planes {
  std::vector<uint8_t> y = std::vector<uint8_t>(std::size_t(kWidth) * kHeight),
                       u = std::vector<uint8_t>(y.size() / 4),
                       v = std::vector<uint8_t>(y.size() / 4);
};

void BM_VideoConvertThroughPalette(benchmark::State& state) {
  const pc::ComposedPicture shown = Refresh();
  Planes out;
  YuvConverter converter;
  for (auto _ : state) {
    converter.Convert(shown, {out.y.data(), out.u.data(), out.v.data(), kWidth, kWidth / 2,
                              kWidth / 2, kWidth, kHeight});
    benchmark::DoNotOptimize(out.y.data());
  }
  PerPixel(state);
}
BENCHMARK(BM_VideoConvertThroughPalette);

void BM_VideoConvertThroughSwscale(benchmark::State& state) {
  const pc::ComposedPicture shown = Refresh();
  Planes out;
  pc::SharpScaler scaler;
  std::vector<uint32_t> rgb, scaled(std::size_t(kWidth) * kHeight);
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  for (auto _ : state) {
    shown.ToRgb(rgb);
    scaler.Scale(rgb.data(), shown.width, shown.height, reinterpret_cast<uint8_t*>(scaled.data()),
                 kWidth, kHeight, kWidth * 4);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(scaled.data())};
    const int src_stride[1] = {kWidth * 4};
    uint8_t* dst[3] = {out.y.data(), out.u.data(), out.v.data()};
    const int dst_stride[3] = {kWidth, kWidth / 2, kWidth / 2};
    sws_scale(sws, src, src_stride, 0, kHeight, dst, dst_stride);
    benchmark::DoNotOptimize(out.y.data());
  }
  sws_freeContext(sws);
  PerPixel(state);
}
BENCHMARK(BM_VideoConvertThroughSwscale);

}  // namespace
