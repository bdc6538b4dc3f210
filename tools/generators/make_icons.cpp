// make_icons: the program's icon at every size the desktop and the web page ask for: the
// title's 'g', filled by the program's own 3D letter routines, bright green in front of its
// zoom trail (the title's green ramp), on a dark rounded tile.
//   make_icons OUTDIR
// writes OUTDIR/hicolor/NxN/apps/glimt.png for N = 16, 32, 48, 64, 128, 256, 512 and
// OUTDIR/glimt-180.png (the touch icon of the web page).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/glyph_meshes.h"
#include "gfx/mesh_text.h"
#include "gfx/rasterizer.h"
#include "picture/compose.h"
#include "picture/png_file.h"

namespace {

float EyeDistance = 1000.0f;

constexpr std::array<int, 7> kThemeSizes = {16, 32, 48, 64, 128, 256, 512};
constexpr int kTouchSize = 180;
constexpr std::string_view kWord = "g";
// Letter to letter, in glyph units.
constexpr float kAdvance = 70;

// The filler writes rows 1..196, and drops a run that ends on column 0 or starts on 319:
// columns 1..318 of those rows are whole, so the tiles step by that much.
constexpr int kTileLeft = 1, kTileColumns = 318;
constexpr int kTileTop = 1, kTileRows = 196;

struct Rgb {
  float r, g, b;
};

// Entry i of the title's green ramp (DAC i/2, i, i/2) as the screen shows it.
Rgb GreenRamp(int i) {
  return {float(pc::Expand6(uint8_t(i / 2))), float(pc::Expand6(uint8_t(i))),
          float(pc::Expand6(uint8_t(i / 2)))};
}

Rgb Mix(Rgb under, Rgb over, float amount) {
  return {under.r + (over.r - under.r) * amount, under.g + (over.g - under.g) * amount,
          under.b + (over.b - under.b) * amount};
}

// A square of samples, each 0 or 1, averaged down to pixels by Coverage.
struct SampleSquare {
  int size;
  std::vector<uint8_t> samples;
  explicit SampleSquare(int s) : size(s), samples(size_t(s) * s, 0) {}
  // The share of the samples of pixel (x, y) that are set, `factor` samples to a pixel side.
  float Coverage(int x, int y, int factor) const {
    int set = 0;
    for (int j = 0; j < factor; ++j)
      for (int i = 0; i < factor; ++i)
        set += samples[size_t(y * factor + j) * size + x * factor + i];
    return float(set) / float(factor * factor);
  }
};

// The word as the title's letters are drawn (DrawTextMeshWith: tilt 90, 0, 0 at eye distance
// 1000), as large as fits a box of `box` samples and centred on (cx, cy), filled with
// FillTriangle one 320x200 screen at a time.
SampleSquare DrawWord(std::string_view word, int size, float box, float cx, float cy) {
  // The word's extent at a scale, letter i (from 1) `advance` further on as the text routine
  // places it.
  const auto extent = [&](float scale, int16_t advance, float& x0, float& x1, float& y0,
                          float& y1) {
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (size_t i = 1; i <= word.size(); ++i) {
      const GlyphMesh* glyph = FindGlyph(word[i - 1]);
      ProjectMeshWith<EyeDistance>(glyph->vertices, int16_t(glyph->nv), 90, 0, 0, scale);
      for (int v = 0; v < glyph->nv; ++v) {
        const float x = ProjectedVertices[v].x + float(i) * advance, y = ProjectedVertices[v].y;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  };
  float x0, x1, y0, y1;
  extent(1.0f, int16_t(kAdvance), x0, x1, y0, y1);
  const float scale = box / std::max(x1 - x0, y1 - y0);
  const auto advance = int16_t(std::lround(kAdvance * scale));
  extent(scale, advance, x0, x1, y0, y1);
  const int originX = int(std::lround(cx - (x0 + x1) / 2));
  const int originY = int(std::lround(cy - (y0 + y1) / 2));

  SampleSquare square(size);
  std::vector<uint8_t> screen(kBufferStorage);
  for (int top = 0; top < size; top += kTileRows) {
    for (int left = 0; left < size; left += kTileColumns) {
      std::fill(screen.begin(), screen.end(), 0);
      DrawTextMeshWith<EyeDistance, FillTriangle>(word, int16_t(originX - left + kTileLeft),
                                                  int16_t(originY - top + kTileTop), 1, scale,
                                                  advance, screen.data());
      for (int y = 0; y < kTileRows && top + y < size; ++y)
        for (int x = 0; x < kTileColumns && left + x < size; ++x)
          square.samples[size_t(top + y) * size + left + x] =
              screen[(kTileTop + y) * kScreenWidth + kTileLeft + x];
    }
  }
  return square;
}

// How much of pixel (x, y) lies inside the rounded tile [m, n - m] with corner radius r,
// from a 4x4 grid of points.
float TileCoverage(int x, int y, int n, float m, float r) {
  int inside = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const float px = x + (i + 0.5f) / 4, py = y + (j + 0.5f) / 4;
      const float dx = std::max({m + r - px, 0.0f, px - (n - m - r)});
      const float dy = std::max({m + r - py, 0.0f, py - (n - m - r)});
      if (px >= m && px <= n - m && py >= m && py <= n - m && dx * dx + dy * dy <= r * r) ++inside;
    }
  return inside / 16.0f;
}

// The icon at n x n pixels. Small sizes keep the letter alone, large ones show more of the
// trail: each echo is the letter zoomed out from its centre, darker, as the title's frames
// stream away.
std::vector<uint32_t> MakeIcon(int n) {
  const int factor = n >= 512 ? 4 : 8;
  const int samples = n * factor;
  const float margin = n >= 32 ? n / 32.0f : 0.0f;
  const float radius = n * 0.18f;
  const float box = n * (n >= 32 ? 0.72f : 0.86f) * factor;
  const float cx = samples * 0.5f, cy = samples * 0.5f;
  const int echoes = n < 32 ? 0 : n < 64 ? 2 : 5;

  const SampleSquare letter = DrawWord(kWord, samples, box, cx, cy);
  std::vector<SampleSquare> trail;
  for (int k = echoes; k >= 1; --k)
    trail.push_back(DrawWord(kWord, samples, box * (1 + 0.09f * k), cx, cy));

  std::vector<uint32_t> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The tile darkens downwards through the low end of the ramp.
      Rgb colour = Mix(GreenRamp(7), GreenRamp(2), float(y) / n);
      for (int k = 0; k < echoes; ++k) {
        const int farness = echoes - k;  // trail[0] is the farthest echo
        colour = Mix(colour, GreenRamp(int(40 * std::pow(0.62f, float(farness - 1)))),
                     trail[size_t(k)].Coverage(x, y, factor));
      }
      colour = Mix(colour, GreenRamp(63), letter.Coverage(x, y, factor));
      const float alpha = TileCoverage(x, y, n, margin, radius);
      const auto byte = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
      pixels[size_t(y) * n + x] = byte(alpha * 255) << 24 | byte(colour.r) << 16 |
                                  byte(colour.g) << 8 | byte(colour.b);
    }
  }
  return pixels;
}

bool WriteIcon(int n, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string error;
  if (ec || !pc::WritePngRgba(path.string(), n, n, MakeIcon(n).data(), &error)) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(),
                 ec ? ec.message().c_str() : error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  bool ok = true;
  for (int n : kThemeSizes) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    ok = WriteIcon(n, out / "hicolor" / size / "apps" / "glimt.png") && ok;
  }
  ok = WriteIcon(kTouchSize, out / "glimt-180.png") && ok;
  return ok ? 0 : 1;
}
