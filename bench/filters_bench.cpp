// Filters, texture walks, plane mapper and bitmap text on a frame's worth of work, in time per
// pixel written ("per_pixel", seconds with an SI prefix: 250p = 0.25 ns), beside a plain
// CopyScreen of the same frame as the memory-bound floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/filters.h"
#include "gfx/fonts.h"
#include "gfx/mappers.h"
#include "gfx/screen.h"
#include "gfx/text.h"

namespace {

constexpr double kBandPixels = 140 * 320;

using Buffer = std::vector<uint8_t>;

// xorshift32-filled buffer of values 0..mask.
Buffer Noise(uint32_t seed, uint8_t mask) {
  Buffer buffer(kBufferStorage);
  for (auto& byte : buffer) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    byte = static_cast<uint8_t>(seed >> 24) & mask;
  }
  return buffer;
}

void PerPixel(benchmark::State& state, double pixels) {
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Source and destination 65536 bytes apart, as the scene heap lays frames out. (Two separate
// vectors can land 16 bytes apart modulo 4096, where this machine's memcpy runs 15 times slower.)
void BM_FiltersCopyScreenFloor(benchmark::State& state) {
  Buffer frames = Noise(1, 0xFF);
  frames.resize(2 * kBufferStorage);
  for (auto _ : state) {
    CopyScreen(frames.data(), frames.data() + kBufferStorage);
    benchmark::ClobberMemory();
  }
  PerPixel(state, kScreenBytes);
}
BENCHMARK(BM_FiltersCopyScreenFloor);

// The blurs settle towards a flat field if run on the same buffer forever; the fire values
// (0..63) are what the scenes feed them, and a few passes do not change the work done.
template <void (*Blur)(uint8_t*), int Pixels>
void BM_Blur(benchmark::State& state) {
  Buffer buffer = Noise(2, 63);
  for (auto _ : state) {
    Blur(buffer.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, Pixels);
}
BENCHMARK(BM_Blur<BlurScreen, 63000>)->Name("BM_BlurScreen");
BENCHMARK(BM_Blur<BlurTexture, 65535>)->Name("BM_BlurTexture");

void BM_BlurDecayBandInPlace(benchmark::State& state) {
  Buffer screen = Noise(4, 63);
  for (auto _ : state) {
    BlurDecayBand(screen.data(), screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, kBandPixels);
}
BENCHMARK(BM_BlurDecayBandInPlace);

void BM_BlurDecayBandSeparate(benchmark::State& state) {
  Buffer source = Noise(5, 63), destination(kBufferStorage);
  for (auto _ : state) {
    BlurDecayBand(source.data(), destination.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, kBandPixels);
}
BENCHMARK(BM_BlurDecayBandSeparate);

// A rotated walk at about 1.35 texels per pixel, as the scenes' steps typically are.
template <void (*Walk)(int16_t, int16_t, const uint8_t*, VirtualScreen)>
void BM_Walk(benchmark::State& state) {
  Buffer texture = Noise(6, 63), screen = Noise(7, 63);
  for (auto _ : state) {
    Walk(300, -170, texture.data(), screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, kBandPixels);
}
BENCHMARK(BM_Walk<RotoZoom>)->Name("BM_RotoZoom");
BENCHMARK(BM_Walk<RotoZoomAdd>)->Name("BM_RotoZoomAdd");

// The zooming trail tables of the glow scenes.
void BM_PlaneMapper(benchmark::State& state) {
  ColumnTable columns;
  RowTable rows;
  for (int x = 0; x < 320; ++x)
    columns[x] = static_cast<uint16_t>(std::nearbyint(x / 319.0L * 305 + 7));
  for (int r = 0; r < 140; ++r)
    rows[r] = static_cast<uint32_t>(std::nearbyint((r + 30) / 199.0L * 185 + 7) * 320) * 0x10001u;
  Buffer source = Noise(8, 63), destination(kBufferStorage);
  for (auto _ : state) {
    PlaneMapper(columns, rows, source.data(), destination.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, kBandPixels);
}
BENCHMARK(BM_PlaneMapper);

void BM_ShiftOddLines(benchmark::State& state) {
  Buffer screen = Noise(9, 63);
  for (auto _ : state) {
    ShiftOddLines(0, 30, 170, 2, screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, 170 * 160);
}
BENCHMARK(BM_ShiftOddLines);

// Ten sparkles a frame, as the glow scenes stamp them.
void BM_PlotSparkle(benchmark::State& state) {
  Buffer screen = Noise(10, 63);
  for (auto _ : state) {
    for (int16_t i = 0; i < 10; ++i)
      PlotSparkle(static_cast<int16_t>(120 + 7 * i), static_cast<int16_t>(75 + 5 * i),
                  screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, 10 * 32);
}
BENCHMARK(BM_PlotSparkle);

int InkOf(const uint8_t* cell, int size) {
  int ink = 0;
  for (int i = 0; i < size; ++i) ink += cell[i] != 0;
  return ink;
}

// A screen of scroller text: 25 lines of 52 characters of letters and digits.
void BM_DrawText(benchmark::State& state) {
  std::vector<char> line(52);
  double ink = 0;
  for (int i = 0; i < 52; ++i) {
    line[i] = static_cast<char>(i % 7 == 6 ? ' ' : i % 3 == 0 ? '0' + i % 10 : 128 + i % 32);
    const int cell = SmallFontCell(static_cast<unsigned char>(line[i]));
    if (cell >= 0) ink += InkOf(SmallFont.data() + cell * 36, 36);
  }
  const std::string_view text(line.data(), line.size());
  Buffer screen(kBufferStorage);
  for (auto _ : state) {
    for (int16_t y = 0; y < 194; y += 8) DrawText(text, -6, y, 12, screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, ink * 25);
}
BENCHMARK(BM_DrawText);

// A poem page: five rows of 24 big letters added into the band.
void BM_AddBigGlyph(benchmark::State& state) {
  double ink = 0;
  for (int c = 0; c < 24; ++c) ink += InkOf(BigFont.data() + (c % 32) * 132, 132);
  Buffer screen = Noise(11, 63);
  for (auto _ : state) {
    for (int row = 1; row <= 5; ++row)
      for (int c = 0; c < 24; ++c)
        AddBigGlyph(static_cast<int16_t>(11 * c + 40), static_cast<int16_t>(14 * row + 30),
                    static_cast<int16_t>(c % 32), 11, 12, 20, screen.data());
    benchmark::ClobberMemory();
  }
  PerPixel(state, ink * 5);
}
BENCHMARK(BM_AddBigGlyph);

}  // namespace
