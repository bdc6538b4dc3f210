// The routines made faster without changing a pixel, each beside its plain form from
// tests/reference/ (the tests hold the two to the same bytes): "BM_<routine>/plain" and
// "BM_<routine>/now" do the same work, and per_pixel (or per_item) says what one pixel (or
// conversion) costs. CopyScreen is the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/filters.h"
#include "gfx/mappers.h"
#include "gfx/mesh_text.h"
#include "gfx/real_coord.h"
#include "gfx/rasterizer.h"
#include "gfx/screen.h"
#include "gfx/spans.h"
#include "tests/reference/filters_reference.h"
#include "tests/reference/mappers_reference.h"
#include "tests/reference/real_coord_reference.h"
#include "tests/reference/screen_reference.h"
#include "tests/reference/spans_reference.h"
#include "tests/support/seeded_random.h"


namespace {

// Source and destination 65536 bytes apart, as the scene heap lays frames out.
struct Frames {
  // A single block holds source, destination and texture, so their spacing does not depend on the
  // allocator.
  std::vector<uint8_t> storage = std::vector<uint8_t>(3 * kBufferStorage);
  Frames() {
    SeededRandom rng{29};
    // A second number is drawn only for nonzero bytes; the fixed seed still makes the contents the
    // same on every run.
    for (auto& b : storage)
      b = rng.Next() % 3 == 0 ? 0 : uint8_t(rng.Next() >> 26);  // 0..63, holes
  }
  uint8_t* source() { return storage.data(); }
  uint8_t* destination() { return storage.data() + kBufferStorage; }
  uint8_t* texture() { return storage.data() + 2 * kBufferStorage; }
};

// One set of frames serves the benchmarks in turn, so the pixels a benchmark finds depend on those
// run before it.
Frames& Shared() {
  static Frames frames;
  return frames;
}

// Turns a count per iteration into seconds per item: the rate flag scales it by iterations over
// time, and kInvert flips the result. 44800 pixels in 11.2 us show as 250p.
void PerItem(benchmark::State& state, const char* name, double items) {
  state.counters[name] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyScreenFloor(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    CopyScreen(f.source(), f.destination());
    // Without this the compiler could treat the stored pixels as never read and remove the stores.
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_CopyScreenFloor);

template <void (*Overlay)(int16_t, const uint8_t*, VirtualScreen)>
void BM_OverlayScreen(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    // Source values 1..45 go below zero with -46 and wrap to 211..255, while 46 and above give 0
    // and up.
    Overlay(-46, f.source(), f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_OverlayScreen<plain::OverlayScreen>)->Name("BM_OverlayScreen/plain");
BENCHMARK(BM_OverlayScreen<OverlayScreen>)->Name("BM_OverlayScreen/now");

// Runs of 1..64 pixels over the band rows, the lengths the circles and triangles draw.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_ShortSpans(benchmark::State& state) {
  Frames& f = Shared();
  double pixels = 0;
  // Repeats the length formula of the timed loop, plus 1 because both ends are drawn. Change one
  // and the other must follow, or per_pixel is wrong.
  for (int y = 30; y <= 170; ++y)
    for (int k = 0; k < 8; ++k) pixels += (y * 7 + k * 13) % 64 + 1;
  for (auto _ : state) {
    for (int16_t y = 30; y <= 170; ++y)
      for (int k = 0; k < 8; ++k) {
        // The y % 7 shift varies where spans start, so they do not all begin at the same
        // alignment.
        const auto x = static_cast<int16_t>(k * 38 + y % 7);
        Span(x, static_cast<int16_t>(x + (y * 7 + k * 13) % 64), y, 5, f.destination());
      }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_ShortSpans<plain::DrawSpan>)->Name("BM_DrawSpan/plain");
BENCHMARK(BM_ShortSpans<DrawSpan>)->Name("BM_DrawSpan/now");
BENCHMARK(BM_ShortSpans<plain::AddSpanBand>)->Name("BM_AddSpanBand/plain");
BENCHMARK(BM_ShortSpans<AddSpanBand>)->Name("BM_AddSpanBand/now");
BENCHMARK(BM_ShortSpans<plain::FillSpanBandIfZero>)->Name("BM_FillSpanBandIfZero/plain");
BENCHMARK(BM_ShortSpans<FillSpanBandIfZero>)->Name("BM_FillSpanBandIfZero/now");

// Full-width shaded textured runs over every row, the texture walked diagonally.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint8_t,
                       const uint8_t*, VirtualScreen, uint8_t)>
void BM_TexSpanShaded(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y) {
      // All four coordinates are reduced mod 256. At y = 100, ul = 100 and ur = 44, so u falls
      // along the row; at y = 10 it rises from 10 to 210.
      const uint8_t ul = uint8_t(y), vl = uint8_t(3 * y);
      Span(0, 319, y, ul, vl, uint8_t(ul + 200), uint8_t(vl + 90), f.texture(), f.destination(),
           40);
    }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", kScreenBytes);
}
BENCHMARK(BM_TexSpanShaded<plain::TexSpanShaded>)->Name("BM_TexSpanShaded/plain");
BENCHMARK(BM_TexSpanShaded<TexSpanShaded>)->Name("BM_TexSpanShaded/now");

// Shaded runs of 1..64 pixels, the widths of the barrels' faces.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint8_t,
                       const uint8_t*, VirtualScreen, uint8_t)>
void BM_ShortTexSpansShaded(benchmark::State& state) {
  Frames& f = Shared();
  double pixels = 0;
  // Lengths run through 1..64, including spans whose two ends are the same pixel, as at y = 0, k =
  // 0.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int k = 0; k < 8; ++k) pixels += (y * 7 + k * 13) % 64 + 1;
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y)
      for (int k = 0; k < 8; ++k) {
        const auto x = static_cast<int16_t>(k * 38 + y % 7);
        const uint8_t ul = uint8_t(y + k), vl = uint8_t(3 * y);
        Span(x, static_cast<int16_t>(x + (y * 7 + k * 13) % 64), y, ul, vl, uint8_t(ul + 60),
             uint8_t(vl + 30), f.texture(), f.destination(), 40);
      }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_ShortTexSpansShaded<plain::TexSpanShaded>)->Name("BM_ShortTexSpansShaded/plain");
BENCHMARK(BM_ShortTexSpansShaded<TexSpanShaded>)->Name("BM_ShortTexSpansShaded/now");

// A rotated walk over the band at about 1.35 texels per pixel.
template <void (*Walk)(int16_t, int16_t, const uint8_t*, VirtualScreen)>
void BM_RotoZoomWalk(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    // The steps are in 1/256 texel: a length of about 345 for (300, -170) gives the 1.35 texels
    // per pixel.
    Walk(300, -170, f.texture(), f.destination());
    benchmark::ClobberMemory();
  }
  // Counts 140 rows, while the span benchmarks above cover 141, from 30 to 170 inclusive.
  PerItem(state, "per_pixel", 140 * kScreenWidth);
}
BENCHMARK(BM_RotoZoomWalk<plain::RotoZoom>)->Name("BM_RotoZoom/plain");
BENCHMARK(BM_RotoZoomWalk<RotoZoom>)->Name("BM_RotoZoom/now");
BENCHMARK(BM_RotoZoomWalk<plain::RotoZoomAdd>)->Name("BM_RotoZoomAdd/plain");
BENCHMARK(BM_RotoZoomWalk<RotoZoomAdd>)->Name("BM_RotoZoomAdd/now");

template <void (*Blur)(uint8_t*)>
void BM_BlurDecayBandInPlace(benchmark::State& state) {
  Frames& f = Shared();
  for (auto _ : state) {
    // Blurs the source frame over and over; the other benchmarks here only read it, so its values
    // do not depend on the spans and lines drawn into the destination.
    Blur(f.source());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", 140 * 320);
}
// BM_BlurDecayBandInPlace takes a routine with one pointer; these two wrappers pass it as both
// source and destination.
void BlurDecayBandInPlaceNow(uint8_t* buffer) { BlurDecayBand(buffer, buffer); }
void BlurDecayBandInPlacePlain(uint8_t* buffer) { plain::DecayBand(buffer, buffer); }
BENCHMARK(BM_BlurDecayBandInPlace<BlurDecayBandInPlacePlain>)
    ->Name("BM_BlurDecayBandInPlace/plain");
BENCHMARK(BM_BlurDecayBandInPlace<BlurDecayBandInPlaceNow>)->Name("BM_BlurDecayBandInPlace/now");

// 300 lines of up to 40 pixels on the screen, as the wireframes and outlines draw them.
template <void (*Line)(int16_t, int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_AddLine(benchmark::State& state) {
  Frames& f = Shared();
  // Seeded afresh in each run, so the plain and the current form draw the same 300 lines.
  SeededRandom rng{17};
  std::vector<std::array<int16_t, 4>> lines(300);
  double pixels = 0;
  for (auto& l : lines) {
    l[0] = int16_t(rng.Range(40, 279));
    l[1] = int16_t(rng.Range(40, 159));
    // The start is at least 40 from every edge and the offset at most 40, so both ends stay on the
    // screen.
    l[2] = int16_t(l[0] + rng.Range(-40, 40));
    l[3] = int16_t(l[1] + rng.Range(-40, 40));
    // A line covers one pixel per step along its longer axis, plus the first: offsets of 25 and
    // -40 count as 41.
    pixels += std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1;
  }
  for (auto _ : state) {
    for (const auto& l : lines) Line(l[0], l[1], l[2], l[3], 10, f.destination());
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_pixel", pixels);
}
BENCHMARK(BM_AddLine<plain::AddLine>)->Name("BM_AddLine/plain");
BENCHMARK(BM_AddLine<AddLine>)->Name("BM_AddLine/now");

// Reals as the 3D routines produce them: coordinates within a few hundred, with fractions.
std::vector<Extended> Reals() {
  SeededRandom rng{7};
  std::vector<Extended> reals(4096);
  // Subtracting 2^31 makes about half of the values negative, so both signs are converted; the
  // division leaves fractions within about 276 of zero.
  for (auto& r : reals) r = (Extended(rng.Next()) - 2147483648u) / 7777777;
  return reals;
}

template <int64_t (*Convert)(Extended)>
void BM_Convert(benchmark::State& state) {
  const std::vector<Extended> reals = Reals();
  for (auto _ : state) {
    int64_t sum = 0;
    // The addition is timed with the conversion, equally for both forms. 4096 values below 277
    // cannot overflow the sum.
    for (Extended r : reals) sum += Convert(r);
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, "per_item", double(reals.size()));
}
BENCHMARK(BM_Convert<plain::Trunc64>)->Name("BM_Trunc64/plain");
BENCHMARK(BM_Convert<Trunc64>)->Name("BM_Trunc64/now");
BENCHMARK(BM_Convert<plain::Round64>)->Name("BM_Round64/plain");
BENCHMARK(BM_Convert<Round64>)->Name("BM_Round64/now");

// A frame of the blob cloud: 500 additive circles of radius 15..32 over the band.
uint16_t* BlobRoots = nullptr;
// Pairs the plain span with ComputedRoot, so the comparison covers the root lookup as well as the
// span. The table parameter is unused and only keeps the signature the same as NowCircle's.
void PlainCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, const uint16_t*, VirtualScreen t) {
  FillCircleWith<plain::AddSpanBand, ComputedRoot>(cx, cy, r, c, t);
}
void NowCircle(int16_t cx, int16_t cy, int16_t r, uint8_t c, const uint16_t*, VirtualScreen t) {
  // TableRoot is given the variable BlobRoots itself, so the table pointer is read at run time and
  // has to be set beforehand.
  FillCircleWith<AddSpanBand, TableRoot<BlobRoots>>(cx, cy, r, c, t);
}

template <void (*Circle)(int16_t, int16_t, int16_t, uint8_t, const uint16_t*, VirtualScreen)>
void BM_BlobCircles(benchmark::State& state) {
  // Filled on the first call of each instantiation, outside the timed loop, and kept for the rest
  // of the program.
  static std::vector<uint16_t> roots = [] {
    std::vector<uint16_t> table(kRootTableEntries);
    for (int k = 0; k < kRootTableEntries; ++k)
      table[k] = static_cast<uint16_t>(std::sqrt(double(k)));
    return table;
  }();
  // Must precede the timed loop, since NowCircle takes its roots from here and not from its
  // argument.
  BlobRoots = roots.data();
  Frames& f = Shared();
  SeededRandom rng{3};
  std::vector<std::array<int16_t, 3>> blobs(500);
  for (auto& b : blobs)
    b = {int16_t(rng.Range(-10, 330)), int16_t(rng.Range(-10, 210)), int16_t(rng.Range(15, 32))};
  for (auto _ : state) {
    for (const auto& b : blobs) Circle(b[0], b[1], b[2], 12, roots.data(), f.destination());
    benchmark::ClobberMemory();
  }
  // Reported per circle, since clipping makes the number of pixels differ from blob to blob.
  PerItem(state, "per_circle", double(blobs.size()));
}
BENCHMARK(BM_BlobCircles<PlainCircle>)->Name("BM_BlobCircles/plain");
BENCHMARK(BM_BlobCircles<NowCircle>)->Name("BM_BlobCircles/now");

}  // namespace
