// pictures3d: renders the glyph letters as the 3D text draws them (scale 0.5, eye distance
// 1000) and the barrel, the cube and the spiked-cube wireframe at a few angles, into two PNG
// sheets for review.
//   pictures3d letters.png objects.png
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/mesh_text.h"
#include "gfx/objects3d.h"
#include "gfx/rasterizer.h"
#include "picture/png_file.h"

namespace {
float EyeDistance = 0;

using Palette = std::array<std::array<uint8_t, 3>, 256>;

struct Sheet {
  int columns, rows, zoom;
  std::vector<uint8_t> pixels;
  Sheet(int c, int r, int z)
      : columns(c), rows(r), zoom(z), pixels(size_t(c) * 320 * z * r * 200 * z) {}
  int Width() const { return columns * 320 * zoom; }
  // Copies one 320x200 frame into panel (column, row), each pixel enlarged zoom times.
  void Put(int column, int row, const std::vector<uint8_t>& frame) {
    for (int y = 0; y < 200 * zoom; ++y) {
      for (int x = 0; x < 320 * zoom; ++x) {
        pixels[size_t(row * 200 * zoom + y) * Width() + column * 320 * zoom + x] =
            frame[(y / zoom) * 320 + x / zoom];
      }
    }
  }
  bool Write(const std::string& path, const Palette& palette) const {
    std::string error;
    if (pc::WritePngIndexed(path, Width(), rows * 200 * zoom, pixels.data(), palette, &error))
      return true;
    std::fprintf(stderr, "pictures3d: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
};

std::vector<uint8_t> Frame() { return std::vector<uint8_t>(65536, 0); }

// Dark blue through the greys to white, with colour 0 black and 255 a pale yellow marker.
Palette ReviewPalette() {
  Palette palette{};
  for (int i = 1; i < 256; ++i) {
    palette[i] = {uint8_t(i), uint8_t(i), uint8_t(std::min(255, 60 + i))};
  }
  palette[255] = {255, 255, 160};
  return palette;
}

bool WriteLetters(const std::string& path) {
  // Rows of nine positions, 'q' keeping its gap.
  const std::array<const char*, 3> rows = {"abcdefghi", "jklmnopqr", "stuvwxyz"};
  auto frame = Frame();
  // A faint dotted guide on each text row's origin (glyph z = 0).
  EyeDistance = 1000.0f;
  for (int r = 0; r < 3; ++r) {
    const int16_t y = int16_t(40 + 60 * r);
    for (int x = 0; x < 320; x += 2) frame[y * 320 + x] = 60;
    DrawTextMeshWith<EyeDistance, FillTriangle>(rows[r], -22, y, 230, 0.5f, 35, frame.data());
  }
  Sheet sheet(1, 1, 3);
  sheet.Put(0, 0, frame);
  return sheet.Write(path, ReviewPalette());
}

bool WriteObjects(const std::string& path) {
  // A checker texture of texels 40 and 100 (both drawn by the masked mode).
  std::vector<uint8_t> texture(65536);
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) texture[v * 256 + u] = ((u / 32 + v / 32) % 2) ? 100 : 40;
  }
  QuadClipTop = 0;
  QuadClipBottom = 199;
  const std::array<std::array<float, 3>, 4> angles = {
      {{0, 0, 0}, {60, 120, 0}, {200, 40, 90}, {300, 500, 250}}};
  Sheet sheet(4, 4, 2);
  for (int k = 0; k < 4; ++k) {
    const float a = AngleToRadians(angles[k][0]), b = AngleToRadians(angles[k][1]),
                c = AngleToRadians(angles[k][2]);
    auto frame = Frame();
    PerspectiveDistance = -300.0f;
    ProjectBarrel(a, b, c, 0.3f);
    DrawBarrel(160, 100, 1.0f, kQuadShaded, texture.data(), frame.data());
    sheet.Put(k, 0, frame);

    CubeVertices = {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                     {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {1, 1, 1}}};
    CubeTexExtent = {255, 255, 255, 255};
    PerspectiveDistance = 10.0f;
    frame = Frame();
    ProjectCube(a, b, c, 60.0f);
    DrawCube(160, 100, 1.0f, kQuadMasked, texture.data(), frame.data());
    sheet.Put(k, 1, frame);

    frame = Frame();
    CubeTexExtent = {200, 150, 120, 255};
    ProjectCube(a, b, c, 60.0f);
    DrawCube(160, 100, 1.0f, kQuadShaded, texture.data(), frame.data());
    sheet.Put(k, 2, frame);

    frame = Frame();
    DrawStarWire(160, 100, 120, a, b, c, 2.0f, frame.data());
    sheet.Put(k, 3, frame);
  }
  return sheet.Write(path, ReviewPalette());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pictures3d letters.png objects.png\n");
    return 2;
  }
  SetBandCorners();
  return WriteLetters(argv[1]) && WriteObjects(argv[2]) ? 0 : 1;
}
