// The sharp scaler at the window's sizes, in time per output pixel, beside the plain form it
// replaced (the reference of the tests): a 320x200 picture, and the menu's 720x400.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "picture/sharp_scale.h"
#include "tests/reference/sharp_scale_reference.h"

namespace {

template <typename Scaler>
void BM_SharpScale(benchmark::State& state) {
  const int src_w = int(state.range(0)), src_h = int(state.range(1));
  const int dst_w = int(state.range(2)), dst_h = int(state.range(3));
  std::vector<uint32_t> src(std::size_t(src_w) * src_h);
  uint32_t seed = 12345;
  for (auto& p : src) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    p = seed & 0xFFFFFF;
  }
  std::vector<uint8_t> dst(std::size_t(dst_w) * dst_h * 4);
  Scaler scaler;
  for (auto _ : state) {
    scaler.Scale(src.data(), src_w, src_h, dst.data(), dst_w, dst_h, std::ptrdiff_t(dst_w) * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_pixel"] = benchmark::Counter(double(dst_w) * dst_h,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"src_w", "src_h", "w", "h"});
  // 1258x943: the web page's place at 1280x1024.
  for (auto [w, h] : {std::pair{960, 720}, {1258, 943}, {1440, 1080}, {2560, 1920}})
    b->Args({320, 200, w, h});
  b->Args({720, 400, 960, 720});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SharpScale<pc::SharpScaler>)->Name("BM_SharpScale")->Apply(Sizes);
BENCHMARK(BM_SharpScale<testing_support::ReferenceSharpScaler>)
    ->Name("BM_SharpScaleReference")
    ->Apply(Sizes);

}  // namespace
