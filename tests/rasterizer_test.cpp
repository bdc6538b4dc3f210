// Polygon fillers: textured spans and quads against a step-by-step reference, the flat
// triangle fillers' row windows and 16-bit edges, and the face sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gfx/rasterizer.h"
#include "tests/support/seeded_random.h"

namespace {

constexpr int kGuard = 4096;

// A destination with guard bytes on both sides of its 65536 bytes of storage, a texture, and
// the clip settings restored after each test.
struct Raster : ::testing::Test {
  std::vector<uint8_t> storage = std::vector<uint8_t>(kBufferStorage + 2 * kGuard);
  std::vector<uint8_t> texture = std::vector<uint8_t>(kBufferStorage);
  std::vector<uint8_t> before;
  int16_t saved_top = QuadClipTop, saved_bottom = QuadClipBottom;

  void SetUp() override {
    for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<uint8_t>(i * 37 % 197 + 2);
    for (int i = 0; i < kBufferStorage; ++i) texture[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    before = storage;
  }
  void TearDown() override {
    QuadClipTop = saved_top;
    QuadClipBottom = saved_bottom;
  }
  VirtualScreen screen() { return storage.data() + kGuard; }
  uint8_t& At(int x, int y) { return screen()[y * kScreenWidth + x]; }
  uint8_t& Texel(int u, int v) { return texture[v * 256 + u]; }
  // Rows holding a changed pixel; fails on any change outside the visible screen.
  std::set<int> ChangedRows() {
    std::set<int> rows;
    for (size_t i = 0; i < storage.size(); ++i) {
      if (storage[i] == before[i]) continue;
      const long offset = long(i) - kGuard;
      EXPECT_TRUE(offset >= 0 && offset < kScreenBytes) << "write at offset " << offset;
      rows.insert(int(offset / kScreenWidth));
    }
    return rows;
  }
  std::set<std::pair<int, int>> ChangedPixels() {
    std::set<std::pair<int, int>> pixels;
    for (int i = 0; i < kScreenBytes; ++i)
      if (screen()[i] != before[i + kGuard]) pixels.emplace(i % kScreenWidth, i / kScreenWidth);
    return pixels;
  }
};

std::set<int> RowRange(int first, int last) {
  std::set<int> rows;
  for (int y = first; y <= last; ++y) rows.insert(y);
  return rows;
}

// ---- Step-by-step reference of the textured filler, written from its description ----

void ReferenceSpan(int mode, int16_t xl, int16_t xr, int16_t y, uint8_t ul, uint8_t vl,
                   uint8_t ur, uint8_t vr, const uint8_t* tex, uint8_t* dst, uint8_t shade) {
  if (mode != 2 && (xr < 0 || xl > 319)) return;
  const int16_t n = int16_t(xr - xl);
  int16_t su = 0, sv = 0;
  if (n != 0) {
    su = int16_t(2 * int16_t(int16_t((ur - ul) * 128) / n));
    sv = int16_t(2 * int16_t(int16_t((vr - vl) * 128) / n));
  }
  if (mode != 2 && xr > 319) xr = 319;
  uint16_t u = uint16_t(ul * 256), v = uint16_t(vl * 256);
  for (int x = xl; x <= xr; ++x) {
    const uint8_t texel = tex[uint16_t((v >> 8) * 256 + (u >> 8))];
    // Left ends below 0 are skipped by the filler under test, so the reference skips them too.
    if (x >= 0 && x <= 319) {
      uint8_t& p = dst[uint16_t(y * 320 + x)];
      if (mode == 2) p = texel;
      if (mode == 1 && int8_t(texel) >= 20) p = texel;
      if (mode == 3) p = uint8_t(texel + shade);
    }
    u = uint16_t(u + su);
    v = uint16_t(v + sv);
  }
}

struct TexVertex {
  int16_t x, y;
  uint8_t u, v;
};

// The filler over any number of vertices, edges taken in order and closed back to the first.
void ReferencePolygon(const std::vector<TexVertex>& p, const uint8_t* tex, uint8_t* dst,
                      int mode, uint8_t shade) {
  struct Row {
    int16_t left = 32766, right = -32767;
    uint8_t lu = 0, lv = 0, ru = 0, rv = 0;
  };
  std::array<Row, 200> table{};
  int ymin = p[0].y, ymax = p[0].y;
  for (const auto& q : p) ymin = std::min<int>(ymin, q.y), ymax = std::max<int>(ymax, q.y);
  if (ymin < QuadClipTop) ymin = QuadClipTop;
  if (ymax > QuadClipBottom) ymax = QuadClipBottom;
  if (ymin > 199 || ymax < 0) return;
  // Like the filler, only the table's own rows 0..199 are drawn whatever the clip settings.
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, 199);
  for (size_t e = 0; e < p.size(); ++e) {
    TexVertex a = p[e], b = p[(e + 1) % p.size()];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    const int16_t n = int16_t(b.y - a.y);
    const int16_t dx = int16_t(int16_t((b.x - a.x) * 128) / n);
    const int16_t du = int16_t(int16_t((b.u - a.u) * 128) / n);
    const int16_t dv = int16_t(int16_t((b.v - a.v) * 128) / n);
    int16_t X = int16_t(a.x * 128), U = int16_t(a.u * 128), V = int16_t(a.v * 128);
    for (int y = a.y; y <= b.y; ++y) {
      if (QuadClipTop < y && y < QuadClipBottom) {
        Row& r = table[y];
        const int16_t x = int16_t(uint16_t(X) >> 7);
        if (x < r.left)
          r.left = x, r.lu = uint8_t(uint16_t(U) >> 7), r.lv = uint8_t(uint16_t(V) >> 7);
        if (x > r.right)
          r.right = x, r.ru = uint8_t(uint16_t(U) >> 7), r.rv = uint8_t(uint16_t(V) >> 7);
      }
      X = int16_t(X + dx), U = int16_t(U + du), V = int16_t(V + dv);
    }
  }
  if (ymin > ymax || mode < 1 || mode > 3) return;
  for (int y = ymin; y <= ymax; ++y) {
    const Row& r = table[y];
    ReferenceSpan(mode, r.left, r.right, int16_t(y), r.lu, r.lv, r.ru, r.rv, tex, dst, shade);
  }
}

void Quad(const std::array<TexVertex, 4>& q, const uint8_t* tex, VirtualScreen dst, int mode,
          uint8_t shade) {
  FillTexQuad(q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y, q[0].u, q[0].v,
              q[1].u, q[1].v, q[2].u, q[2].v, q[3].u, q[3].v, tex, dst, int16_t(mode), shade);
}

// ---- Textured spans ----

TEST_F(Raster, MaskedSpanWritesOnlyTexels20To127) {
  const uint8_t texels[] = {19, 20, 127, 128, 255};
  for (int u = 0; u < 5; ++u) Texel(u, 0) = texels[u];
  TexSpanMasked(10, 14, 60, 0, 0, 4, 0, texture.data(), screen());  // one texel per pixel
  const uint8_t expected[] = {before[kGuard + 60 * 320 + 10], 20, 127,
                              before[kGuard + 60 * 320 + 13], before[kGuard + 60 * 320 + 14]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(10 + i, 60), expected[i]) << i;
}

TEST_F(Raster, ShadedSpanAddsTheShadeModulo256) {
  Texel(3, 7) = 250;
  TexSpanShaded(100, 100, 20, 3, 7, 200, 200, texture.data(), screen(), 10);
  EXPECT_EQ(At(100, 20), 4);
  EXPECT_EQ(ChangedPixels(), (std::set<std::pair<int, int>>{{100, 20}}));
}

TEST_F(Raster, OnePixelSpanTakesTheLeftTexel) {
  for (auto span : {0, 1, 2}) {
    SetUp();
    Texel(9, 40) = 77;
    if (span == 0) TexSpan(5, 5, 9, 9, 40, 0, 0, texture.data(), screen());
    if (span == 1) TexSpanMasked(5, 5, 9, 9, 40, 0, 0, texture.data(), screen());
    if (span == 2) TexSpanShaded(5, 5, 9, 9, 40, 0, 0, texture.data(), screen(), 0);
    EXPECT_EQ(At(5, 9), 77) << span;
    EXPECT_EQ(ChangedPixels().size(), 1u);
  }
}

// Runs reaching past either edge are cut at columns 0 and 319 of their own row; the pixels
// that remain keep the texels of the uncut run.
TEST_F(Raster, SpansStayInsideTheirRow) {
  SeededRandom rng{99};
  for (int mode = 1; mode <= 3; ++mode) {
    for (auto [xl, xr] : {std::pair{-20, 400}, std::pair{-300, 5}, std::pair{310, 500}}) {
      SetUp();
      for (auto& t : texture) t = uint8_t(rng.Next() % 100 + 20);  // every texel passes the mask
      std::vector<uint8_t> expected = storage;
      ReferenceSpan(mode, int16_t(xl), int16_t(xr), 50, 3, 9, 250, 80, texture.data(),
                    expected.data() + kGuard, 5);
      if (mode == 1) TexSpanMasked(xl, xr, 50, 3, 9, 250, 80, texture.data(), screen());
      if (mode == 2) TexSpan(xl, xr, 50, 3, 9, 250, 80, texture.data(), screen());
      if (mode == 3) TexSpanShaded(xl, xr, 50, 3, 9, 250, 80, texture.data(), screen(), 5);
      EXPECT_EQ(ChangedRows(), std::set<int>{50}) << mode << " " << xl << ".." << xr;
      EXPECT_EQ(storage, expected) << mode << " " << xl << ".." << xr;
    }
  }
}

// ---- The quad filler ----

// Random quads and triangles within the filler's limits, every mode, against the reference.
TEST_F(Raster, FillTexQuadMatchesReference) {
  SeededRandom rng{2024};
  const std::pair<int, int> clips[] = {{0, 199}, {30, 170}, {-1, 200}, {60, 61}, {100, 50}};
  for (int trial = 0; trial < 3000; ++trial) {
    for (auto& t : texture) t = uint8_t(rng.Next());
    for (auto& s : storage) s = uint8_t(rng.Next());
    const auto clip = clips[trial % 5];
    QuadClipTop = int16_t(clip.first);
    QuadClipBottom = int16_t(clip.second);
    const int base = rng.Range(0, 64), width = rng.Range(0, 255);
    std::array<TexVertex, 4> q;
    for (auto& v : q)
      v = {int16_t(base + rng.Range(0, width)), int16_t(rng.Range(-40, 240)), uint8_t(rng.Next()),
           uint8_t(rng.Next())};
    const bool triangle = trial % 3 == 0;
    if (triangle) q[3] = q[0];
    const int mode = rng.Range(0, 4);
    const uint8_t shade = uint8_t(rng.Next());
    std::vector<uint8_t> expected = storage;
    if (triangle)  // a triangle as the quad (P1, P2, P3, P1) fills like the three-edge polygon
      ReferencePolygon({q[0], q[1], q[2]}, texture.data(), expected.data() + kGuard, mode, shade);
    else
      ReferencePolygon({q[0], q[1], q[2], q[3]}, texture.data(), expected.data() + kGuard, mode,
                       shade);
    Quad(q, texture.data(), screen(), mode, shade);
    ASSERT_EQ(storage, expected) << "trial " << trial;
  }
}

// Rows equal to a clip setting, and everything beyond, stay untouched.
TEST_F(Raster, QuadRowsLieStrictlyBetweenTheClipSettings) {
  for (auto& t : texture) t = 255;  // differs from every background pixel
  struct Case {
    int top, bottom, first, last;
  } cases[] = {{30, 170, 31, 169}, {0, 199, 1, 198}, {0, 0, 1, 0}, {100, 102, 101, 101}};
  for (const Case& c : cases) {
    SetUp();
    QuadClipTop = int16_t(c.top);
    QuadClipBottom = int16_t(c.bottom);
    Quad({{{10, -20, 0, 0}, {200, -20, 0, 0}, {200, 230, 0, 0}, {10, 230, 0, 0}}}, texture.data(),
         screen(), kQuadPlain, 0);
    EXPECT_EQ(ChangedRows(), RowRange(c.first, c.last)) << c.top << "/" << c.bottom;
  }
}

// Where two edges reach the same column on a row, the first edge scanned keeps its texels.
// Vertices 2 and 3 coincide with different texture coordinates (10, 10) and (90, 90); the
// texture holds u in every texel, so the pixels show which end won.
TEST_F(Raster, ExtentTiesKeepTheFirstEdge) {
  QuadClipTop = 0;
  QuadClipBottom = 199;
  for (int i = 0; i < kBufferStorage; ++i) texture[i] = uint8_t(i & 255);
  // Left tie on row 60: the run starts at vertex 2 with edge 1-2's texel.
  Quad({{{100, 40, 0, 0}, {50, 60, 10, 10}, {50, 60, 90, 90}, {100, 80, 0, 0}}}, texture.data(),
       screen(), kQuadPlain, 0);
  EXPECT_EQ(At(50, 60), 10);
  // Right tie on row 60: the run 100..150 ends on edge 1-2's texel, as TexSpan draws it.
  SetUp();
  for (int i = 0; i < kBufferStorage; ++i) texture[i] = uint8_t(i & 255);
  Quad({{{100, 40, 0, 0}, {150, 60, 10, 10}, {150, 60, 90, 90}, {100, 80, 0, 0}}}, texture.data(),
       screen(), kQuadPlain, 0);
  const std::vector<uint8_t> drawn(&At(100, 60), &At(151, 60));
  std::vector<uint8_t> expected(kBufferStorage);
  TexSpan(100, 150, 60, 0, 0, 10, 10, texture.data(), expected.data());
  EXPECT_EQ(drawn, std::vector<uint8_t>(&expected[60 * 320 + 100], &expected[60 * 320 + 151]));
  EXPECT_EQ(At(150, 60), 9);  // the 8.8 steps stop just short of u = 10
}

// Vertices and clip settings beyond every limit the callers keep never write outside the
// visible screen (and so never outside the buffer's storage).
TEST_F(Raster, HostileQuadsStayInsideTheScreen) {
  SeededRandom rng{31337};
  for (int trial = 0; trial < 3000; ++trial) {
    QuadClipTop = int16_t(rng.Next());
    QuadClipBottom = int16_t(rng.Next());
    if (trial % 2)
      QuadClipTop = int16_t(-rng.Range(0, 50)), QuadClipBottom = int16_t(rng.Range(150, 400));
    std::array<TexVertex, 4> q;
    for (auto& v : q) {
      const bool wild = rng.Next() % 2;
      v = {int16_t(wild ? rng.Next() : uint32_t(rng.Range(-600, 900))),
           int16_t(wild ? rng.Next() : uint32_t(rng.Range(-300, 500))), uint8_t(rng.Next()),
           uint8_t(rng.Next())};
    }
    Quad(q, texture.data(), screen(), rng.Range(1, 3), uint8_t(rng.Next()));
  }
  for (int row : ChangedRows()) EXPECT_TRUE(row >= 0 && row <= 199);
}

// ---- Flat triangles ----

using Filler = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t,
                        VirtualScreen);

TEST_F(Raster, TriangleRowWindows) {
  struct Case {
    const char* name;
    Filler fill;
    int16_t x1, y1, x2, y2, x3, y3;
    int first, last;
  } cases[] = {
      {"full, vertex on row 198", FillTriangle, 50, 100, 150, 100, 100, 198, 100, 196},
      {"full, reaching row 0", FillTriangle, 50, -5, 150, 0, 100, 20, 1, 20},
      {"band", FillTriangleBand, 10, 20, 100, 50, 50, 180, 31, 169},
      {"band 254", FillTriangleBand254, 10, 20, 100, 50, 50, 180, 31, 169},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int i = 0; i < kScreenBytes; ++i) screen()[i] = 254;
    before = storage;
    c.fill(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 9, screen());
    EXPECT_EQ(ChangedRows(), RowRange(c.first, c.last)) << c.name;
  }
}

// A small right triangle, worked out by hand, from each of the three fillers.
TEST_F(Raster, TriangleRowsOfASmallTriangle) {
  for (Filler fill : {FillTriangle, FillTriangleBand, FillTriangleBand254}) {
    SetUp();
    for (int i = 0; i < kScreenBytes; ++i) screen()[i] = 254;
    before = storage;
    fill(10, 40, 14, 40, 10, 44, 9, screen());
    std::set<std::pair<int, int>> expected;
    for (int y = 40; y <= 44; ++y)
      for (int x = 10; x <= 14 - (y - 40); ++x) expected.emplace(x, y);
    EXPECT_EQ(ChangedPixels(), expected);
  }
}

// The band fillers keep only the low 16 bits of (y - top) * (edge width): past row 109 the
// product 110 * 300 wraps negative and the rows vanish, while FillTriangle's 32-bit edges go on.
TEST_F(Raster, BandEdgeProductsWrapAt16Bits) {
  struct Case {
    Filler fill;
    int first, last;
  } cases[] = {{FillTriangle, 1, 196}, {FillTriangleBand, 31, 109}};
  for (const Case& c : cases) {
    SetUp();
    c.fill(0, 0, 300, 200, 0, 200, 250, screen());  // 250: no background pixel holds it
    std::set<std::pair<int, int>> expected;
    for (int y = c.first; y <= c.last; ++y)
      for (int x = 0; x <= y * 300 / 200; ++x) expected.emplace(x, y);
    EXPECT_EQ(ChangedPixels(), expected);
  }
}

// Runs ending exactly on column 0 or starting exactly on 319 are not drawn; one column in, they
// are.
TEST_F(Raster, TriangleEdgeColumnsRule) {
  struct Case {
    int16_t x1, y1, x2, y2, x3, y3;
    bool drawn;
  } cases[] = {
      {-20, 50, 0, 40, 0, 60, false},
      {319, 40, 319, 60, 340, 50, false},
      {-20, 50, 1, 40, 1, 60, true},
      {318, 40, 318, 60, 340, 50, true},
      {10, 50, 90, 50, 40, 50, false},  // all on one row: nothing
  };
  for (Filler fill : {FillTriangle, FillTriangleBand, FillTriangleBand254}) {
    for (const Case& c : cases) {
      SetUp();
      for (int i = 0; i < kScreenBytes; ++i) screen()[i] = 254;
      before = storage;
      fill(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 9, screen());
      EXPECT_EQ(!ChangedPixels().empty(), c.drawn) << c.x1 << "," << c.y1;
    }
  }
}

// Vertex order never matters, and FillTriangleBand254 is FillTriangleBand restricted to 254s.
TEST_F(Raster, TrianglesIgnoreVertexOrderAndBand254MasksBand) {
  SeededRandom rng{4242};
  for (int trial = 0; trial < 400; ++trial) {
    int16_t p[3][2];
    for (auto& v : p) v[0] = int16_t(rng.Range(-60, 380)), v[1] = int16_t(rng.Range(-30, 230));
    for (int i = 0; i < kScreenBytes; ++i) screen()[i] = rng.Next() % 2 ? 254 : uint8_t(rng.Next());
    const std::vector<uint8_t> start = storage;
    const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (Filler fill : {FillTriangle, FillTriangleBand, FillTriangleBand254}) {
      std::vector<uint8_t> first;
      for (const auto& o : order) {
        storage = start;
        fill(p[o[0]][0], p[o[0]][1], p[o[1]][0], p[o[1]][1], p[o[2]][0], p[o[2]][1], 9, screen());
        if (first.empty()) first = storage;
        ASSERT_EQ(storage, first) << "trial " << trial;
      }
    }
    storage = start;
    FillTriangleBand(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], 9, screen());
    std::vector<uint8_t> expected = start;
    for (size_t i = 0; i < start.size(); ++i)
      if (start[i] == 254) expected[i] = storage[i];
    storage = start;
    FillTriangleBand254(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], 9, screen());
    ASSERT_EQ(storage, expected) << "trial " << trial;
  }
}

// ---- Face sort ----

TEST(SortFaces, SortsKeysAndCarriesIndices) {
  int16_t keys[] = {5, -3, 5, 0};
  int16_t indices[] = {0, 1, 2, 3};
  SortFaces(keys, indices, 0, 3);
  EXPECT_EQ(std::vector<int16_t>(keys, keys + 4), (std::vector<int16_t>{-3, 0, 5, 5}));
  EXPECT_EQ(indices[0], 1);
  EXPECT_EQ(indices[1], 3);
  EXPECT_EQ(std::set<int16_t>({indices[2], indices[3]}), (std::set<int16_t>{0, 2}));

  SeededRandom rng{5};
  for (int trial = 0; trial < 200; ++trial) {
    const int count = rng.Range(1, 416);
    std::vector<int16_t> original(count), k(count), idx(count);
    for (int i = 0; i < count; ++i)
      original[i] = k[i] = int16_t(trial % 2 ? rng.Range(-5, 5) : int(rng.Next())),
      idx[i] = int16_t(i);
    SortFaces(k.data(), idx.data(), 0, int16_t(count - 1));
    ASSERT_TRUE(std::is_sorted(k.begin(), k.end()));
    for (int i = 0; i < count; ++i) ASSERT_EQ(k[i], original[idx[i]]);
    std::vector<int16_t> seen = idx;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[i], i);
  }
}

// No visible face: the range 0..-1 is left alone (the partition would otherwise scan below it).
TEST(SortFaces, EmptyRangeTouchesNothing) {
  int16_t keys[] = {9, 1, 0};
  int16_t indices[] = {7, 8, 9};
  SortFaces(keys + 1, indices + 1, 0, -1);
  EXPECT_EQ(keys[0], 9);
  EXPECT_EQ(keys[1], 1);
  EXPECT_EQ(indices[1], 8);
}

}  // namespace
