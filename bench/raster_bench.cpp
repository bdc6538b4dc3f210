// Spans, lines and polygon fillers on a frame's worth of work, in time per pixel written
// ("per_pixel", seconds with an SI prefix: 250p = 0.25 ns), beside CopyScreen as the
// memory-bound floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/rasterizer.h"
#include "gfx/screen.h"
#include "gfx/spans.h"
#include "tests/support/seeded_random.h"

namespace {

// One set of buffers for all benchmarks, each kBufferStorage bytes. Screen starts as zeros;
// texture is filled before source from one generator, so swapping the two loops would change the
// contents of both.
struct Buffers {
  std::vector<uint8_t> screen = std::vector<uint8_t>(kBufferStorage);
  std::vector<uint8_t> source = std::vector<uint8_t>(kBufferStorage);
  std::vector<uint8_t> texture = std::vector<uint8_t>(kBufferStorage);
  Buffers() {
    SeededRandom rng{1};
    for (auto& t : texture) t = uint8_t(rng.Next());
    for (auto& s : source) s = uint8_t(rng.Next());
  }
};

// Built on the first call and then kept. The benchmarks call this ahead of their timed loops, so
// the filling is never measured, but screen still holds whatever the previous benchmark drew.
Buffers& Shared() {
  static Buffers buffers;
  return buffers;
}

// Reports the time per pixel (or per item) of one iteration's work.
void PerItem(benchmark::State& state, const char* name, double items_per_iteration) {
  // The rate flag multiplies the items by the iteration count and divides by the elapsed time;
  // kInvert turns that into seconds per item. For 64000 pixels in 16 us the counter reads 250p.
  state.counters[name] = benchmark::Counter(
      items_per_iteration,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PerPixel(benchmark::State& state, double pixels) { PerItem(state, "per_pixel", pixels); }

// Looks at the first kScreenBytes only, not at the rest of the storage. A pixel written several
// times by one shape counts once.
int CountNonzero(const std::vector<uint8_t>& screen) {
  int count = 0;
  for (int i = 0; i < kScreenBytes; ++i) count += screen[i] != 0;
  return count;
}

void BM_CopyScreen(benchmark::State& state) {
  Buffers& b = Shared();
  for (auto _ : state) {
    CopyScreen(b.source.data(), b.screen.data());
    // Makes the compiler assume that memory is read here, so the writes of each iteration have to
    // be carried out.
    benchmark::ClobberMemory();
  }
  PerPixel(state, kScreenBytes);
}
BENCHMARK(BM_CopyScreen);

// Full-width runs over every row.
void BM_DrawSpan(benchmark::State& state) {
  Buffers& b = Shared();
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y) DrawSpan(0, 319, y, uint8_t(y), b.screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, kScreenBytes);
}
BENCHMARK(BM_DrawSpan);

// Full-width runs over the band rows 30..170, for each band span.
template <void (*Span)(int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_BandSpan(benchmark::State& state) {
  Buffers& b = Shared();
  // Gives each run the same random starting picture, whatever an earlier benchmark left on the
  // shared screen.
  std::memcpy(b.screen.data(), b.source.data(), kBufferStorage);
  for (auto _ : state) {
    for (int16_t y = 30; y <= 170; ++y) Span(0, 319, y, 12, b.screen.data());
    benchmark::ClobberMemory();
  }
  // Rows 30..170 inclusive are 141, so every band span is divided by the same 45120 pixels,
  // whether or not it changes each of them.
  PerPixel(state, 141 * 320);
}
BENCHMARK(BM_BandSpan<AddSpanBand>)->Name("BM_AddSpanBand");
BENCHMARK(BM_BandSpan<FillSpanBandIfZero>)->Name("BM_FillSpanBandIfZero");
BENCHMARK(BM_BandSpan<FillSpanBandIf254>)->Name("BM_FillSpanBandIf254");

// The blinds of the greetings scene: every column, rows 10..190.
void BM_DrawVLine(benchmark::State& state) {
  Buffers& b = Shared();
  for (auto _ : state) {
    for (int16_t x = 0; x < kScreenWidth; ++x) DrawVLine(x, 190, 10, 0, b.screen.data());
    benchmark::ClobberMemory();
  }
  // Both end rows count: 190 - 10 + 1 = 181.
  PerPixel(state, 320 * 181);
}
BENCHMARK(BM_DrawVLine);

// Six 40-pixel squares, as the greetings scene draws them.
void BM_FillBox(benchmark::State& state) {
  Buffers& b = Shared();
  for (auto _ : state) {
    // The boxes touch without overlapping: j = 0 covers columns 40..79 and j = 5 covers 240..279,
    // so the 9600 pixels counted below are all distinct.
    for (int16_t j = 0; j < 6; ++j)
      FillBox(int16_t(40 + 40 * j), 60, int16_t(79 + 40 * j), 99, 40, b.screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, 6 * 40 * 40);
}
BENCHMARK(BM_FillBox);

// End points of a line, both drawn. FrameOfLines starts at 40..279 by 40..159 and moves at most 40
// either way, which keeps the ends within 0..319 by 0..199.
struct Line {
  int16_t x1, y1, x2, y2;
};

// 300 lines of up to 40 pixels on screen (wire frames and quad outlines).
std::vector<Line> FrameOfLines(double& pixels) {
  SeededRandom rng{7};
  std::vector<Line> lines;
  // Reset here because BM_Line passes the variable uninitialised.
  pixels = 0;
  for (int i = 0; i < 300; ++i) {
    Line l{int16_t(rng.Range(40, 279)), int16_t(rng.Range(40, 159)), 0, 0};
    l.x2 = int16_t(l.x1 + rng.Range(-40, 40));
    l.y2 = int16_t(l.y1 + rng.Range(-40, 40));
    lines.push_back(l);
    // A line takes one pixel per step along its longer axis, plus the starting one: from (100, 50)
    // to (130, 40) that is max(30, 10) + 1 = 31. Pixels shared by several lines count for each.
    pixels += std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1;
  }
  return lines;
}

// The drawing function is a template argument, so the call target is fixed at compile time. The
// fixed seed in FrameOfLines gives every instance the same lines and the same divisor.
template <void (*Draw)(int16_t, int16_t, int16_t, int16_t, uint8_t, VirtualScreen)>
void BM_Line(benchmark::State& state) {
  Buffers& b = Shared();
  double pixels;
  const std::vector<Line> lines = FrameOfLines(pixels);
  for (auto _ : state) {
    for (const Line& l : lines) Draw(l.x1, l.y1, l.x2, l.y2, 10, b.screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, pixels);
}
BENCHMARK(BM_Line<DrawLine>)->Name("BM_DrawLine");
BENCHMARK(BM_Line<AddLine>)->Name("BM_AddLine");

// Full-width textured runs over every row, the texture walked diagonally.
template <int Kind>
void BM_TexSpan(benchmark::State& state) {
  Buffers& b = Shared();
  for (auto _ : state) {
    for (int16_t y = 0; y < kScreenHeight; ++y) {
      // Coordinates wrap modulo 256, so the right end can be lower than the left. Row 100 gives ul
      // = 100, vl = 300 - 256 = 44, ur = 300 - 256 = 44 and vr = 134.
      const uint8_t ul = uint8_t(y), vl = uint8_t(3 * y), ur = uint8_t(ul + 200),
                    vr = uint8_t(vl + 90);
      if (Kind == 0) TexSpan(0, 319, y, ul, vl, ur, vr, b.texture.data(), b.screen.data());
      if (Kind == 1) TexSpanMasked(0, 319, y, ul, vl, ur, vr, b.texture.data(), b.screen.data());
      if (Kind == 2)
        TexSpanShaded(0, 319, y, ul, vl, ur, vr, b.texture.data(), b.screen.data(), 40);
    }
    benchmark::ClobberMemory();
  }
  PerPixel(state, kScreenBytes);
}
BENCHMARK(BM_TexSpan<0>)->Name("BM_TexSpan");
BENCHMARK(BM_TexSpan<1>)->Name("BM_TexSpanMasked");
BENCHMARK(BM_TexSpan<2>)->Name("BM_TexSpanShaded");

// Corners in the order top left, top right, bottom right, bottom left, matching the texture
// corners (0,0), (255,0), (255,255), (0,255) passed to FillTexQuad.
struct TexQuad {
  int16_t x[4], y[4];
};

// A frame of a textured object: 48 quads of 30..90 pixels a side around the centre.
std::vector<TexQuad> FrameOfQuads(double& pixels) {
  SeededRandom rng{11};
  std::vector<TexQuad> quads;
  std::vector<uint8_t> scratch(kBufferStorage);
  // A texture of ones on a zeroed scratch screen makes every pixel the plain fill writes nonzero,
  // so it can be counted.
  std::vector<uint8_t> ones(kBufferStorage, 1);
  pixels = 0;
  for (int i = 0; i < 48; ++i) {
    const int cx = rng.Range(60, 260), cy = rng.Range(50, 150), r = rng.Range(15, 45);
    // The random offsets only pull corners inwards. At the extremes, r = 45 gives columns 15..305
    // and rows 5..195, so no quad leaves the screen.
    TexQuad q{{int16_t(cx - r), int16_t(cx + r - rng.Range(0, 10)), int16_t(cx + r),
               int16_t(cx - r + rng.Range(0, 10))},
              {int16_t(cy - r + rng.Range(0, 10)), int16_t(cy - r), int16_t(cy + r),
               int16_t(cy + r - rng.Range(0, 10))}};
    quads.push_back(q);
    std::fill(scratch.begin(), scratch.end(), 0);
    FillTexQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], 0, 0, 255, 0,
                255, 255, 0, 255, ones.data(), scratch.data(), kQuadPlain, 0);
    pixels += CountNonzero(scratch);
  }
  return quads;
}

void BM_FillTexQuad(benchmark::State& state) {
  Buffers& b = Shared();
  // Set before FrameOfQuads, which already draws through FillTexQuad, so that the count and the
  // timed loop run under the same clip rows.
  QuadClipTop = 0;
  QuadClipBottom = 199;
  double pixels;
  const std::vector<TexQuad> quads = FrameOfQuads(pixels);
  const int16_t mode = int16_t(state.range(0));
  for (auto _ : state) {
    for (const TexQuad& q : quads)
      FillTexQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], 0, 0, 255, 0,
                  255, 255, 0, 255, b.texture.data(), b.screen.data(), mode, 20);
    benchmark::ClobberMemory();
  }
  // The divisor is the plain fill's count in all three modes, so their times compare quad for
  // quad.
  PerPixel(state, pixels);
}
BENCHMARK(BM_FillTexQuad)->ArgName("mode")->Arg(kQuadMasked)->Arg(kQuadPlain)->Arg(kQuadShaded);

struct Triangle {
  int16_t x1, y1, x2, y2, x3, y3;
};

// A shaded mesh's frame: 416 small triangles (up to 24 pixels a side) inside the band.
std::vector<Triangle> FrameOfTriangles(double& pixels) {
  SeededRandom rng{13};
  std::vector<Triangle> triangles;
  std::vector<uint8_t> scratch(kBufferStorage);
  pixels = 0;
  for (int i = 0; i < 416; ++i) {
    const int x = rng.Range(40, 260), y = rng.Range(40, 140);
    Triangle t{int16_t(x), int16_t(y), int16_t(x + rng.Range(-24, 24)),
               int16_t(y + rng.Range(0, 24)), int16_t(x + rng.Range(-24, 24)),
               int16_t(y + rng.Range(0, 24))};
    triangles.push_back(t);
    // Cleared for each triangle, so a pixel covered by two of them counts twice, just as the timed
    // loop writes it twice.
    std::fill(scratch.begin(), scratch.end(), 0);
    FillTriangle(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, 1, scratch.data());
    pixels += CountNonzero(scratch);
  }
  return triangles;
}

template <void (*Fill)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t,
                       VirtualScreen)>
void BM_Triangles(benchmark::State& state) {
  Buffers& b = Shared();
  std::memset(b.screen.data(), 254, kBufferStorage);
  double pixels;
  const std::vector<Triangle> triangles = FrameOfTriangles(pixels);
  for (auto _ : state) {
    // Colour 254 keeps the screen all 254, so FillTriangleBand254 matches on every frame.
    for (const Triangle& t : triangles)
      Fill(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, 254, b.screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, pixels);
}
BENCHMARK(BM_Triangles<FillTriangle>)->Name("BM_FillTriangle");
BENCHMARK(BM_Triangles<FillTriangleBand>)->Name("BM_FillTriangleBand");
BENCHMARK(BM_Triangles<FillTriangleBand254>)->Name("BM_FillTriangleBand254");

// 416 face depths, re-sorted from the same shuffled keys every iteration; time per face.
void BM_SortFaces(benchmark::State& state) {
  SeededRandom rng{17};
  std::vector<int16_t> keys(416), work(416), order(416);
  for (auto& k : keys) k = int16_t(rng.Range(-2000, 2000));
  for (auto _ : state) {
    // Sorting changes work, so without this copy later iterations would get sorted input. Sizes
    // match, so nothing is allocated, but the copy and the reset of order are part of the measured
    // time.
    work = keys;
    for (int i = 0; i < 416; ++i) order[i] = int16_t(i);
    // The bounds are inclusive: 0 and 415 cover all 416 faces.
    SortFaces(work.data(), order.data(), 0, 415);
    benchmark::DoNotOptimize(order.data());
  }
  PerItem(state, "per_face", 416);
}
BENCHMARK(BM_SortFaces);

}  // namespace
