// The greetings scene: the ring it builds, its palette, the first frame's trails, the bubbles
// behind everything, the space in a name, the end on the music's last cue, and its texts.
#include "scenes/greetings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/filters.h"
#include "gfx/objects3d.h"
#include "gfx/text.h"
#include "pc/inspect.h"
#include "music/player.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "scenes/scenes.h"

namespace {

constexpr uint32_t kSeed = 0x5EED1234;
constexpr uint8_t kNameColour = 40;

struct Position {
  uint16_t order;
  uint8_t row;
};

// Runs the scene on a fresh capture machine from an empty heap: `drive` is called whenever the
// scene touches the machine, with the refreshes ended so far, and may move the song position
// or press keys. Returns the refreshes ended when the scene returned.
uint64_t RunScene(const std::function<void(pc::CaptureBackend&, uint64_t)>& drive,
                  Position start = {12, 0}) {
  pc::CaptureOptions options;
  options.time_limit = 120;
  pc::CaptureBackend* backend = nullptr;
  options.on_poll = [&](double) { drive(*backend, backend->RefreshCount()); };
  testing_support::PoweredMachine machine(std::move(options));
  backend = &machine.backend();
  MusicOrder = start.order;
  MusicRow = start.row;
  RandSeed = kSeed;
  HeapRelease(0);
  HeapMark = HeapTop();
  RunGreetingsScene();
  return machine.backend().RefreshCount();
}

// One frame, ended by Escape held from the start.
void RunOneFrame(Position start = {12, 0}) {
  bool pressed = false;
  RunScene([&](pc::CaptureBackend& b, uint64_t) {
    if (!pressed) b.AddKey({pc::Now(), pc::kScanEsc, true});
    pressed = true;
  }, start);
}

// The scene's heap buffers after it has run, at the places it took them.
struct SceneBuffers {
  const MeshFace* faces;
  const Point3* vertices;
  const uint8_t *trailA, *frame, *trailB;
};

SceneBuffers BuffersLeftBehind() {
  HeapRelease(HeapMark);
  for (int i = 0; i < 3; ++i) HeapAlloc(2498);
  SceneBuffers b;
  b.faces = static_cast<const MeshFace*>(HeapAlloc(2498));
  b.vertices = static_cast<const Point3*>(HeapAlloc(2596));
  b.trailA = static_cast<const uint8_t*>(HeapAlloc(65536));
  b.frame = static_cast<const uint8_t*>(HeapAlloc(65536));
  b.trailB = static_cast<const uint8_t*>(HeapAlloc(65536));
  HeapRelease(0);
  return b;
}

TEST(GreetingsScene, BuildsTheRingFromFourPlacedPiecesWithClosedSurfaces) {
  const std::array<PieceFace, 7> startCap = {
      {{1, 0, 8}, {5, 4, 3}, {6, 5, 3}, {6, 3, 2}, {7, 6, 2}, {8, 7, 2}, {8, 2, 1}}};
  const std::array<PieceFace, 7> endCap = {
      {{53, 45, 46}, {48, 49, 50}, {48, 50, 51}, {47, 48, 51}, {47, 51, 52}, {47, 52, 53},
       {46, 47, 53}}};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(PieceFaces[j], startCap[j]) << j;
    EXPECT_EQ(PieceFaces[97 + j], endCap[j]) << j;
  }
  // Every edge of the piece is walked once each way: caps and sides make one closed surface
  // with all faces turned the same way, so back faces drop out cleanly.
  std::map<std::pair<int, int>, int> edges;
  for (const PieceFace& f : PieceFaces)
    for (int c = 0; c < 3; ++c) ++edges[{f[c], f[(c + 1) % 3]}];
  EXPECT_EQ(edges.size(), 3u * kPieceFaceCount);
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }

  RunOneFrame();
  const SceneBuffers b = BuffersLeftBehind();
  for (int q = 0; q < 4; ++q)
    for (int j = 0; j < kPieceFaceCount; ++j)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(b.faces[q * kPieceFaceCount + j][c], PieceFaces[j][c] + 54 * q) << q << " " << j;
  // Piece q is the piece turned q quarter turns about z, moved out to one side of the square.
  struct Placement {
    int cx, sx;  // cos and sin of the quarter turns
    float x, y;
  };
  const Placement placements[4] = {
      {1, 0, 0, 150}, {0, 1, 150, 0}, {-1, 0, 0, -150}, {0, -1, -150, 0}};
  EXPECT_EQ(b.vertices[0].x, -58);
  EXPECT_EQ(b.vertices[0].y, -54 + 150);
  EXPECT_EQ(b.vertices[53].z, 107);
  for (int q = 0; q < 4; ++q) {
    const Placement& p = placements[q];
    for (int i = 0; i < kPieceVertexCount; ++i) {
      const MeshVertex& v = PieceVertices[i];
      const Point3& got = b.vertices[54 * q + i];
      EXPECT_NEAR(got.x, p.cx * v.x + p.sx * v.y + p.x, 1e-3) << q << " " << i;
      EXPECT_NEAR(got.y, p.cx * v.y - p.sx * v.x + p.y, 1e-3) << q << " " << i;
      EXPECT_EQ(got.z, v.z) << q << " " << i;
    }
  }
}

TEST(GreetingsScene, SetsItsPaletteOverTheDefaultOne) {
  RunOneFrame();
  const pc::Dac& dac = pc::CurrentDac();
  const pc::Dac& bios = pc::DefaultGraphicsDac();
  struct Case {
    int index;
    pc::Rgb6 colour;
  };
  // i / 1.2 is worked out in extended precision, where 1.2 lies a little above 1.2: 18 / 1.2
  // and 30 / 1.2 land just under 15 and 25.
  const Case cases[] = {
      {1, {1, 5, 1}},      {18, {18, 19, 18}},  {62, {62, 56, 62}},  {63, {10, 0, 0}},
      {64, {11, 0, 0}},    {158, {34, 15, 15}},
      {116, {63, 26, 26}}, {117, {0, 27, 27}},  {126, {9, 31, 31}}, {128, {10, 0, 0}},
      {140, {20, 6, 6}},   {190, {61, 31, 31}}, {191, {63, 32, 32}}, {221, {63, 32, 32}},
      {222, {0, 1, 0}},    {230, {0, 9, 0}},    {235, {0, 14, 0}},  {254, {0, 33, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(dac[c.index], c.colour) << c.index;
  for (int kept : {0, 127, 255}) EXPECT_EQ(dac[kept], bios[kept]) << kept;
}

TEST(GreetingsScene, FirstFrameTrailsHoldOnlyTheNewSparkles) {
  RunOneFrame();
  const SceneBuffers b = BuffersLeftBehind();
  // Trail A starts empty, so the remap adds nothing: ten sparkles at T = 0, blurred once.
  std::vector<uint8_t> expected(65536, 0);
  RandSeed = kSeed;
  for (int n = 0; n < 10; ++n) {
    const int16_t x = int16_t(40 + Random(70) + 120);
    const int16_t y = int16_t(0 + Random(50) + 75);
    PlotSparkle(x, y, expected.data());
  }
  BlurDecayBand(expected.data(), expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 64000, b.trailB));
  EXPECT_TRUE(std::all_of(b.trailA, b.trailA + 64000, [](uint8_t p) { return p == 0; }));
  EXPECT_GT(std::count_if(b.trailB, b.trailB + 64000, [](uint8_t p) { return p != 0; }), 100);
}

TEST(GreetingsScene, TrailsStreamOutwardFromFrameToFrame) {
  // Thirty frames near T = 0: new sparkles land in x 159..236, y 74..131 only, so whatever the
  // trail buffers hold beyond that was carried over and grown by the remap.
  RunScene([](pc::CaptureBackend& b, uint64_t n) {
    if (n == 30) b.AddKey({pc::Now(), pc::kScanEsc, true});
  });
  const SceneBuffers b = BuffersLeftBehind();
  long carried = 0;
  for (const uint8_t* trail : {b.trailA, b.trailB})
    for (int y = 30; y < 170; ++y)
      for (int x = 0; x < 320; ++x)
        if (trail[y * 320 + x] != 0 && (x > 250 || x < 140 || y > 145 || y < 60)) ++carried;
  EXPECT_GT(carried, 1000);
}

TEST(GreetingsScene, BubblesFillOnlyEmptyBandPixels) {
  struct Disc {
    int x, y, rx, ry;
  };
  // The bubbles as drawn: circles squeezed to 0.8 of their height.
  const Disc discs[] = {{20, 50, 45, 36},  {20, 100, 35, 28}, {20, 150, 40, 32},
                        {50, 30, 35, 28},  {50, 80, 45, 36},  {60, 140, 40, 32}};
  long bubbleFrames = 0, showingThrough = 0, outsideBand = 0, leftEmpty = 0;
  auto run = testing_support::RunShow({}, "none", [&](pc::CaptureOptions& o) {
    o.on_refresh = [&](const pc::Picture& p, uint64_t) {
      if (p.mode != pc::kGraphicsMode) return;
      const auto& g = p.graphics;
      const auto bubble = [](uint8_t v) { return v == 230 || v == 235; };
      if (std::none_of(g.begin(), g.end(), bubble)) return;
      ++bubbleFrames;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const uint8_t v = g[y * 320 + x];
          // The odd-line shift hands row 29 two pixels from the start of row 30.
          const bool band = (y >= 30 && y <= 170) || (y == 29 && x >= 318);
          if (!band) {
            outsideBand += bubble(v);
            continue;
          }
          for (const Disc& d : discs) {
            // Well inside a disc (the odd-line shift moves pixels by 2 columns).
            const double dx = double(x - d.x) / (d.rx - 3), dy = double(y - d.y) / (d.ry - 3);
            if (dx * dx + dy * dy >= 1) continue;
            leftEmpty += v == 0;
            if (!bubble(v)) ++showingThrough;
            break;
          }
        }
    };
  }, 6);
  EXPECT_EQ(run.code, 0);
  EXPECT_GT(bubbleFrames, 1000);
  EXPECT_EQ(outsideBand, 0);
  EXPECT_EQ(leftEmpty, 0);  // a bubble takes every pixel still empty
  // The ring and the trails stay in front: over 3000 of the discs' pixels a frame are theirs
  // (some 5500 today; a bubble painted over them would leave about 1500, names and shifts).
  EXPECT_GT(showingThrough, bubbleFrames * 3000);
}

TEST(GreetingsScene, ASpaceInANameLeavesOneAdvanceEmpty) {
  // From order 15 on the first frame: T = 0, so the first name stands at y = 180 with every
  // letter at scale 0.4, centred near x = 1 + 20 i; the other names are still below the screen.
  RunOneFrame({15, 0});
  const uint8_t* video = pc::VideoMemory();
  std::vector<bool> inked(320, false);
  for (int y = 150; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (video[y * 320 + x] == kNameColour) inked[x] = true;
  const int first = int(std::find(inked.begin(), inked.end(), true) - inked.begin());
  const int last = int(inked.rend() - std::find(inked.rbegin(), inked.rend(), true)) - 1;
  ASSERT_EQ(GreetingNames[0], "kettle moon");
  EXPECT_GE(first, 1 + 20 - 15);
  EXPECT_LE(first, 1 + 20);
  EXPECT_GE(last, 1 + 20 * 11);
  EXPECT_LE(last, 1 + 20 * 11 + 20);
  // The widest run of empty columns inside the name is where the space is, at position 7.
  int bestStart = 0, bestLength = 0;
  for (int x = first; x <= last;) {
    if (inked[x]) {
      ++x;
      continue;
    }
    const int start = x;
    while (!inked[x]) ++x;
    if (x - start > bestLength) bestStart = start, bestLength = x - start;
  }
  EXPECT_LE(bestStart, 1 + 20 * 7);
  EXPECT_GT(bestStart + bestLength, 1 + 20 * 7);
  EXPECT_GE(bestLength, 10);
}

TEST(GreetingsScene, EndsOnTheFrameThatReadsOrderSeventeenRowSixtyThree) {
  // Near misses first, each held for a few frames; the scene must run on through them.
  const Position script[] = {{16, 63}, {17, 0}, {17, 62}, {18, 63}, {15, 63}, {17, 63}};
  constexpr uint64_t kHold = 3;
  const uint64_t cueAt = kHold * (std::size(script) - 1);
  const uint64_t refreshes = RunScene([&](pc::CaptureBackend&, uint64_t n) {
    const Position p = script[std::min<uint64_t>(n / kHold, std::size(script) - 1)];
    MusicOrder = p.order;
    MusicRow = p.row;
  });
  // The frame that met the cue was the last: no closing, no further refresh.
  EXPECT_EQ(refreshes, cueAt);
  EXPECT_EQ(kSceneCues[5].order, 17);
  EXPECT_EQ(kSceneCues[5].row, 63);
}

TEST(GreetingsScene, TextsHaveTheirLengthsAndCharacterSets) {
  EXPECT_EQ(GreetingsScroller.size(), 177u);
  for (unsigned char c : GreetingsScroller) {
    const bool capital = c >= 0x80 && c <= 0x9F;  // А..Я in CP866
    const bool digit = c >= '0' && c <= '9';
    const bool mark = c == ',' || c == '.' || c == '-' || c == '_' || c == ' ';
    EXPECT_TRUE(capital || digit || mark) << int(c);
    if (c != ' ') {
      EXPECT_GE(SmallFontCell(c), 0) << int(c);
    }
  }
  const size_t lengths[kGreetingCount] = {11, 9, 3, 8, 7, 7, 6, 5, 5, 5};
  for (int k = 0; k < kGreetingCount; ++k) {
    const std::string_view name = GreetingNames[k];
    EXPECT_EQ(name.size(), lengths[k]) << name;
    EXPECT_LE(std::count(name.begin(), name.end(), ' '), 1) << name;
    for (char c : name) {
      if (c == ' ') continue;
      EXPECT_TRUE(c >= 'a' && c <= 'z' && c != 'q') << name;
    }
  }
}

}  // namespace
