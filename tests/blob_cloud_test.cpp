// The blob cloud scene on the capture machine: its set-up, the fall from white, the band and
// the digit cut-outs, the cloud's circles and projection, the curtain and the wireframe latch,
// the end cue, Esc and the closing, and its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "gfx/fonts.h"
#include "gfx/mesh_text.h"
#include "gfx/objects3d.h"
#include "gfx/screen.h"
#include "pc/inspect.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/heap.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"

// The scene's state, as scenes/blob_cloud.cpp defines it.
namespace blob_cloud {
struct CloudPoint {
  int16_t x, y, z;
};
extern uint16_t* RootTable;
extern CloudPoint* CloudPoints;
extern CloudPoint* CloudProjected;
extern VirtualScreen GlowSource;
extern VirtualScreen GlowBuffer;
extern float SceneTime;
extern std::array<uint8_t, 31> DigitTable;
extern float ProjectionDistance;
extern float ProjectionScale;
extern float AngleA, AngleB, AngleC;
extern int16_t WireRow;
extern const std::array<std::string_view, 5> PoemTable;
extern const std::string_view ScrollerText;
void ProjectCloud(int16_t first, int16_t last);
void DrawCloud(VirtualScreen destination);
}  // namespace blob_cloud

namespace {

namespace bc = blob_cloud;

// One refresh as the scene's test sees it: the picture shows the frame drawn before the one
// whose retrace wait ended the refresh, so `frame_t` is T of the shown frame (NaN for the
// refresh before the first frame was copied), `t` that of the frame being drawn.
struct Refresh {
  uint64_t index;
  const pc::Picture& picture;
  float frame_t;
  float t;
  const std::array<uint8_t, 31>& frame_digits;  // the digit table the shown frame used
};

struct SceneRunOptions {
  double esc_at = -1;                          // emulated seconds; negative: never
  std::function<void(uint64_t refresh)> poll = {};  // once per refresh, before keys
  std::function<void(const Refresh&)> look = {};    // every refresh
};

// Runs the scene on its own, as the shell would after scene 2: the band corners of start-up,
// mode 13h, the fast timer, the heap at its origin; the song position is whatever `poll` makes
// it. Returns the refreshes.
uint64_t RunScene(const SceneRunOptions& run) {
  pc::CaptureOptions options;
  if (run.esc_at >= 0) options.keys.push_back({run.esc_at, pc::kScanEsc, true, 0x011B});
  uint64_t refreshes = 0;
  float last_t = std::nanf("");
  std::array<uint8_t, 31> last_digits{};
  options.on_poll = [&](double) {
    if (run.poll) run.poll(refreshes);
  };
  options.on_refresh = [&](const pc::Picture& picture, uint64_t) {
    if (run.look) run.look({refreshes, picture, last_t, bc::SceneTime, last_digits});
    last_t = bc::SceneTime;
    last_digits = bc::DigitTable;
    ++refreshes;
  };
  testing_support::PoweredMachine machine(options);
  MusicOrder = 0;
  MusicRow = 0;
  SkipRetrace = 0;
  SetBandCorners();
  pc::SetVideoMode(pc::kGraphicsMode);
  InstallTimer(6);
  HeapRelease(0);
  bc::SceneTime = std::nanf("");  // T is NaN until the first frame sets it
  RunBlobCloudScene();
  RestoreTimer();
  return refreshes;
}

uint8_t Pixel(const pc::Picture& p, int x, int y) { return p.graphics[y * 320 + x]; }

// Trunc(sqrt(k)) by integers.
uint16_t IntegerRoot(int k) {
  int r = 0;
  while ((r + 1) * (r + 1) <= k) ++r;
  return static_cast<uint16_t>(r);
}

TEST(BlobCloud, SetUpOpensOnWhiteWithTheScenePaletteAsTarget) {
  TargetPalette[254] = {1, 2, 3};
  TargetPalette[255] = {4, 5, 6};
  CurrentPalette[0] = {7, 8, 9};
  RunScene({.esc_at = 0});

  for (int i = 1; i <= 255; ++i) {
    EXPECT_EQ(CurrentPalette[i], (std::array<uint8_t, 3>{63, 63, 63})) << i;
    EXPECT_EQ(pc::CurrentDac()[i], (pc::Rgb6{63, 63, 63})) << i;
  }
  EXPECT_EQ(CurrentPalette[0], (std::array<uint8_t, 3>{7, 8, 9}));

  // Later writes win at 63, 127 and 190; 254 and 255 are left alone.
  struct Case {
    int entry;
    std::array<uint8_t, 3> colour;
  };
  const Case cases[] = {{0, {0, 0, 0}},      {10, {10, 10, 5}},   {62, {62, 62, 31}},
                        {63, {63, 63, 32}},  {126, {63, 63, 32}}, {127, {0, 0, 0}},
                        {160, {33, 16, 11}}, {189, {62, 31, 20}}, {190, {63, 32, 20}},
                        {253, {63, 63, 41}}, {254, {1, 2, 3}},    {255, {4, 5, 6}}};
  for (const Case& c : cases) EXPECT_EQ(TargetPalette[c.entry], c.colour) << c.entry;

  for (int k = 0; k < kRootTableEntries; ++k) ASSERT_EQ(bc::RootTable[k], IntegerRoot(k)) << k;
  for (int i = 0; i < 500; ++i)
    for (int16_t v : {bc::CloudPoints[i].x, bc::CloudPoints[i].y, bc::CloudPoints[i].z}) {
      ASSERT_GE(v, -100);
      ASSERT_LE(v, 99);
    }
  for (uint8_t d : bc::DigitTable) EXPECT_LE(d, 9);
}

TEST(BlobCloud, EscSkipsTheClosing) {
  const uint64_t refreshes = RunScene({.esc_at = 0});
  // One frame was presented; the closing would have taken 800 ticks, about 105 refreshes.
  EXPECT_LE(refreshes, 2u);
  // The first frame is all curtain in the band; the closing would leave the band at 1.
  const uint8_t* video = pc::VideoMemory();
  EXPECT_TRUE(std::all_of(video, video + 64000, [](uint8_t p) { return p == 0; }));
}

TEST(BlobCloud, TheFallFromWhiteStartsTheFrameAfterTPassesOne) {
  std::vector<float> times;
  std::vector<uint8_t> dac10;
  RunScene({.esc_at = 4.0, .look = [&](const Refresh& r) {
              times.push_back(r.t);
              dac10.push_back(r.picture.dac_at_end[10][0]);
            }});
  // A refresh ends inside the wait of the frame whose fade step it shows.
  const auto first = std::find_if(dac10.begin(), dac10.end(), [](uint8_t v) { return v < 63; });
  ASSERT_NE(first, dac10.end());
  const size_t j = first - dac10.begin();
  ASSERT_GE(j, 2u);
  EXPECT_EQ(dac10[j], 62);
  EXPECT_GT(times[j - 1], 1.0f);
  EXPECT_LE(times[j - 2], 1.0f);
}

// Keeps the glow layer empty, so that the band left of the sparkles shows only the frame's own
// pixels: the sparkles land at x >= 80.
void ClearGlow(uint64_t) {
  if (bc::GlowSource == nullptr) return;
  std::fill(bc::GlowSource, bc::GlowSource + 64000, 0);
  std::fill(bc::GlowBuffer, bc::GlowBuffer + 64000, 0);
}

TEST(BlobCloud, DigitsAreCutOutOfTheCloudInTheBandColour) {
  // Left of the poem (x < 51) the band holds the background 1, the cloud's sums 129 + 12k, and
  // the digits at 1.
  std::set<uint8_t> band_values = {1};
  for (int k = 1; k <= 31; ++k) band_values.insert(static_cast<uint8_t>(129 + 12 * k));
  int frames = 0, ink_over_cloud = 0;
  RunScene({.esc_at = 2.5, .poll = ClearGlow, .look = [&](const Refresh& r) {
              if (!(r.frame_t > 0.35f)) return;  // the curtain is gone
              ++frames;
              for (int y = 31; y <= 169; ++y)
                for (int x = 0; x < 51; ++x)
                  ASSERT_TRUE(band_values.count(Pixel(r.picture, x, y)))
                      << x << "," << y << " = " << int(Pixel(r.picture, x, y));
              int k = 0;
              for (int s = 1; s <= 15; ++s)
                for (int row = 4; row <= 24; ++row) {
                  if (++k > 30) k = 0;
                  if (7 * s + 5 >= 51) continue;
                  const int cell = 32 + r.frame_digits[k];
                  for (int j = 0; j < 6; ++j)
                    for (int i = 0; i < 6; ++i) {
                      const int x = 7 * s + i, y = 7 * row + j;
                      if (y < 31 || y > 169 || SmallFont[cell * 36 + j * 6 + i] == 0) continue;
                      ASSERT_EQ(Pixel(r.picture, x, y), 1) << x << "," << y;
                      // Ink beside a cloud pixel is a visible cut-out.
                      if (Pixel(r.picture, x + 1, y) > 1 || Pixel(r.picture, x - 1, y) > 1)
                        ++ink_over_cloud;
                    }
                }
            }});
  EXPECT_GT(frames, 80);
  EXPECT_GT(ink_over_cloud, 1000);
}

TEST(BlobCloud, CloudCirclesKeepToTheBandAndSkipFarCentres) {
  std::vector<uint16_t> roots(kRootTableEntries);
  for (int k = 0; k < kRootTableEntries; ++k) roots[k] = IntegerRoot(k);
  std::vector<bc::CloudPoint> projected(500, bc::CloudPoint{1000, 0, 0});  // all skipped
  bc::RootTable = roots.data();
  bc::CloudProjected = projected.data();

  struct Box {
    int top, bottom, left, right;  // touched pixels; top > bottom when none
    bool operator==(const Box&) const = default;
  };
  struct Case {
    const char* name;
    bc::CloudPoint point;  // X, Y, Z after projection
    Box box;
  };
  constexpr Box kNone = {1, 0, 0, 0};
  const Case cases[] = {
      {"Z -300: radius 0, one short run", {0, 0, -300}, {100, 100, 159, 161}},
      {"Z -319 truncates to radius 0", {0, 0, -319}, {100, 100, 159, 161}},
      {"Z -320: radius -1, one short run", {0, 0, -320}, {100, 100, 158, 162}},
      {"above the band: rows from 30", {0, -75, 200}, {30, 44, 137, 183}},
      {"below the band: rows to 170", {0, 65, 200}, {146, 170, 136, 184}},
      {"x = -10 is skipped", {-170, 0, 1000}, kNone},
      {"x = -9 is drawn", {-169, 0, 1000}, {50, 150, 0, 55}},
      {"x = 330 is skipped", {170, 0, 1000}, kNone},
      {"x = 329 is drawn", {169, 0, 1000}, {50, 150, 265, 319}},
      {"y = 210 is skipped", {0, 110, 1000}, kNone},
      {"y = 209 is drawn", {0, 109, 1000}, {158, 170, 118, 202}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> screen(65536, 1);
    projected[250] = c.point;
    bc::DrawCloud(screen.data());
    Box box = kNone;
    bool any = false;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t p = screen[y * 320 + x];
        if (p == 1) continue;
        EXPECT_EQ(p, 141) << c.name;  // a background 1 counts as 129
        if (!any) box = {y, y, x, x};
        any = true;
        box = {std::min(box.top, y), std::max(box.bottom, y), std::min(box.left, x),
               std::max(box.right, x)};
      }
    EXPECT_EQ(box, c.box) << c.name << ": rows " << box.top << ".." << box.bottom << ", columns "
                          << box.left << ".." << box.right;
  }
  bc::RootTable = nullptr;
  bc::CloudProjected = nullptr;
}

TEST(BlobCloud, ProjectionDividesByZMinusDistanceAndTruncates) {
  std::vector<bc::CloudPoint> points = {{1, 1, 1}, {10, 0, -70}, {5, -7, 100}, {1, 1, 1}};
  std::vector<bc::CloudPoint> projected(4, bc::CloudPoint{-1, -1, -1});
  bc::CloudPoints = points.data();
  bc::CloudProjected = projected.data();
  bc::AngleA = bc::AngleB = bc::AngleC = 0;
  bc::ProjectionDistance = 150;
  bc::ProjectionScale = 2;
  bc::ProjectCloud(1, 2);
  // 10 * 150 / -220 * 2 = -13.6 truncates to -13; 5 * 150 / -50 * 2 = -30.
  const std::vector<std::array<int16_t, 3>> expected = {
      {-1, -1, -1}, {-13, 0, -140}, {-30, 42, 200}, {-1, -1, -1}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ((std::array<int16_t, 3>{projected[i].x, projected[i].y, projected[i].z}), expected[i])
        << i;
  bc::CloudPoints = nullptr;
  bc::CloudProjected = nullptr;
}

TEST(BlobCloud, CurtainOpensByTPoint32AndWireframesStopAtRow150) {
  int covered = 0, open = 0;
  std::vector<std::pair<float, int16_t>> rows;  // T and Yw of each frame
  RunScene({.esc_at = 4.5, .poll = ClearGlow, .look = [&](const Refresh& r) {
              rows.push_back({r.t, bc::WireRow});
              if (std::isnan(r.frame_t)) return;
              // The curtain always covers column 0 while it is drawn.
              int zeros = 0;
              for (int y = 31; y <= 169; ++y) zeros += Pixel(r.picture, 0, y) == 0;
              if (r.frame_t < 0.32f) {
                EXPECT_EQ(zeros, 139) << r.frame_t;
                ++covered;
              } else if (r.frame_t > 0.33f) {
                EXPECT_EQ(zeros, 0) << r.frame_t;
                ++open;
              }
            }});
  EXPECT_GT(covered, 50);
  EXPECT_GT(open, 100);

  // Yw follows 400 - Trunc(200 T) until it first reaches 150 or less, then keeps that value.
  size_t i = 0;
  while (i < rows.size() && std::isnan(rows[i].first)) ++i;
  for (; i < rows.size() && rows[i].second > 150; ++i)
    ASSERT_EQ(rows[i].second, 400 - static_cast<int>(std::trunc(200.0 * rows[i].first))) << i;
  ASSERT_LT(i, rows.size());
  const int16_t latched = rows[i].second;
  EXPECT_EQ(latched, 400 - static_cast<int>(std::trunc(200.0 * rows[i].first)));
  EXPECT_GE(latched, 146);
  EXPECT_NEAR(rows[i].first, 1.25, 0.01);
  for (size_t k = i; k < rows.size(); ++k) ASSERT_EQ(rows[k].second, latched) << k;
  EXPECT_GT(rows.back().first, 1.3f);
}

TEST(BlobCloud, EndsAtOrder5Row52TogetherThenTurnsTheBandAndLeavesItAt1) {
  // Near misses first: only order 5 and row 52 in the same test end the loop.
  struct Position {
    uint16_t order;
    uint8_t row;
  };
  const Position script[] = {{4, 52}, {5, 51}, {5, 53}, {6, 52}, {5, 52}};
  uint64_t last_frame_refresh = 0, turned = 0;
  float last_t = -1;
  const uint64_t refreshes = RunScene(
      {.poll = [&](uint64_t refresh) {
         const Position& p = script[std::min<uint64_t>(refresh / 20, 4)];
         MusicOrder = p.order;
         MusicRow = p.row;
       },
       .look = [&](const Refresh& r) {
         if (r.t != last_t) last_frame_refresh = r.index;
         last_t = r.t;
         // A band turned upright crosses the top strip and leaves the left of the band.
         if (Pixel(r.picture, 160, 2) == 40 && Pixel(r.picture, 10, 100) == 0) ++turned;
       }});
  EXPECT_GE(last_frame_refresh, 79u);
  EXPECT_LE(last_frame_refresh, 81u);
  // The closing runs for 1.99 * 400 ticks without waiting for retrace: about 105 refreshes.
  EXPECT_NEAR(double(refreshes - last_frame_refresh), 796 / (1193180.0 / 2255) * 70.086, 3);
  EXPECT_GT(turned, 0u);
  const uint8_t* video = pc::VideoMemory();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(video[y * 320 + x], y >= 30 && y <= 170 ? 1 : 0) << x << "," << y;
}

TEST(BlobCloud, TextsHaveTheirLengthsAndCharacters) {
  const size_t lengths[5] = {13, 20, 22, 20, 0};
  for (int row = 0; row < 5; ++row) {
    const std::string_view line = bc::PoemTable[row];
    EXPECT_EQ(line.size(), lengths[row]) << row + 1;
    for (unsigned char c : line) EXPECT_TRUE(c == ' ' || (c >= 0x80 && c <= 0x9F)) << row + 1;
  }
  EXPECT_EQ(bc::PoemTable[2].back(), ' ');

  const std::string_view scroller = bc::ScrollerText;
  EXPECT_EQ(scroller.size(), 79u);
  for (unsigned char c : scroller)
    EXPECT_TRUE((c >= 0x80 && c <= 0x9F) || (c >= '0' && c <= '9') || c == ' ' || c == ',' ||
                c == '-' || c == '\\')
        << int(c);
  EXPECT_EQ(std::count(scroller.begin(), scroller.end(), ','), 1);
  EXPECT_EQ(std::count(scroller.begin(), scroller.end(), '-'), 2);
  EXPECT_EQ(std::count(scroller.begin(), scroller.end(), '\\'), 1);
}

}  // namespace
