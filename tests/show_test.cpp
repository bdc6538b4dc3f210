// The whole program on the capture machine: the scene sequence on its music cues, Esc, and
// the same pictures every time.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <string>

#include "tests/support/capture_fixture.h"
#include "scenes/scenes.h"
#include "shell/module_image.h"
#include "shell/program.h"
#include "shell/shell.h"

namespace {

using testing_support::RunShow;

using Kind = pc::CaptureEvent::Kind;

// The scene starts and ends of a run's event log.
std::vector<pc::CaptureEvent> SceneEvents(const std::vector<pc::CaptureEvent>& log) {
  std::vector<pc::CaptureEvent> events;
  for (const auto& e : log)
    if (e.kind == Kind::SceneStarted || e.kind == Kind::SceneEnded) events.push_back(e);
  return events;
}

TEST(Show, AFullRunEndsEverySceneOnItsCueAndShutsDown) {
  testing_support::TempCurrentDirectory dir;
  auto run = RunShow({}, "none");
  EXPECT_EQ(run.code, 0);
  auto events = SceneEvents(run.log);
  // Two events for each of six scenes. This has to be an ASSERT, because the loop below indexes up
  // to events[11] and would read past the end of a shorter log.
  ASSERT_EQ(events.size(), 12u);
  for (int scene = 1; scene <= 6; ++scene) {
    // Starts sit at even indexes and ends at odd ones: scene 3 reads events[4] and events[5]. A
    // scene that started before the previous one ended would break this pairing and fail the kind
    // checks.
    const pc::CaptureEvent& start = events[2 * (scene - 1)];
    const pc::CaptureEvent& end = events[2 * (scene - 1) + 1];
    EXPECT_EQ(start.kind, Kind::SceneStarted);
    EXPECT_EQ(start.scene, scene);
    EXPECT_EQ(end.kind, Kind::SceneEnded);
    EXPECT_EQ(end.scene, scene);
    const SceneCue& cue = kSceneCues[scene - 1];
    // A cue with a negative row names only an order, so just the order is compared in the other
    // branch.
    if (cue.row >= 0) {
      // A scene with a closing returns after it: the song goes on for up to 16 rows (2 s).
      const int rows_past_cue = (end.order - cue.order) * 64 + end.row - cue.row;
      // Orders count as 64 rows each, so the distance holds across a pattern change: a cue at
      // order 5 row 60 and an end at order 6 row 4 give 64 + 4 - 60 = 8 rows.
      EXPECT_GE(rows_past_cue, 0) << "scene " << scene;
      EXPECT_LE(rows_past_cue, 16) << "scene " << scene;
    } else {
      EXPECT_EQ(end.order, cue.order) << "scene " << scene;
    }
  }
  ASSERT_FALSE(run.console.empty());
  EXPECT_EQ(run.console.back(), kCreditsLine);
  EXPECT_EQ(run.log.back().kind, Kind::Exit);
  EXPECT_EQ(run.log.back().code, 0);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
  // The show lasts as long as the song takes to reach order 17 row 63, after the menu.
  openmpt::module song(ModuleImage, kModuleImageSize);
  // One hash is kept per frame, so the count divided by the frame rate is the length in seconds.
  // libopenmpt answers the seek with the position in seconds, and the two may differ by 2.
  EXPECT_NEAR(double(run.frame_hashes.size()) / 70.086, song.set_position_order_row(17, 62), 2.0);
}

TEST(Show, EscHeldMidShowSkipsToTheShutdown) {
  testing_support::TempCurrentDirectory dir;
  auto run = RunShow({}, "none", [](pc::CaptureOptions& o) {
    o.keys.push_back({20.0, pc::kScanEsc, true, 0x011B});
  });
  EXPECT_EQ(run.code, 0);
  auto events = SceneEvents(run.log);
  ASSERT_FALSE(events.empty());
  // Esc must cut the sequence before the last scene, yet the interrupted scene still logs its end,
  // so the log never closes on a start.
  EXPECT_LT(events.back().scene, 6);
  EXPECT_EQ(events.back().kind, Kind::SceneEnded);
  EXPECT_EQ(run.console.back(), kCreditsLine);
  EXPECT_EQ(pc::VideoMode(), pc::kTextMode);
  // 21 * 71 = 1491 frames, about 21.3 s at 70.086 frames a second: the program has little more
  // than a second after the key at 20 s to finish.
  EXPECT_LT(run.frame_hashes.size(), 21u * 71u);
}

TEST(Show, TwoRunsShowTheSamePictures) {
  testing_support::TempCurrentDirectory dir;
  auto esc = [](pc::CaptureOptions& o) { o.keys.push_back({25.0, pc::kScanEsc, true, 0x011B}); };
  auto first = RunShow({}, "none", esc);
  auto second = RunShow({}, "none", esc);
  // Two runs that stopped at once would also compare equal, so at least 1000 frames, about 14 s,
  // are required first.
  ASSERT_GT(first.frame_hashes.size(), 1000u);
  EXPECT_EQ(first.frame_hashes, second.frame_hashes);
  EXPECT_EQ(first.log, second.log);
}

TEST(Show, ManualSoundAnsweredNoneEndsWithTheSoundBlasterLine) {
  testing_support::TempCurrentDirectory dir;
  pc::MenuScript script("manual", 0.0, '0');
  // The poll callback goes into the options before the machine exists, so it captures this pointer
  // by reference. It must be set before RunCaptured starts polling.
  pc::CaptureBackend* backend = nullptr;
  pc::CaptureOptions options;
  options.on_poll = [&](double now) { script.Poll(*backend, now); };
  pc::CaptureBackend machine(options);
  backend = &machine;
  EXPECT_EQ(pc::RunCaptured(machine, [] { return RunProgram({}); }), 0);
  ASSERT_FALSE(machine.ConsoleLines().empty());
  EXPECT_EQ(machine.ConsoleLines().back(), " SoundBlaster not found sorry ... ");
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

TEST(Show, ManualSoundPlaysThroughTheChosenOutput) {
  testing_support::TempCurrentDirectory dir;
  pc::MenuScript script("manual", 0.0, '1');
  pc::CaptureBackend* backend = nullptr;
  pc::CaptureOptions options;
  double loudest = 0;
  options.on_poll = [&](double now) { script.Poll(*backend, now); };
  options.keys.push_back({8.0, pc::kScanEsc, true, 0x011B});
  // The block holds n frames of interleaved channels, so n * channels values are scanned. The
  // absolute value lets negative peaks count too.
  options.on_sound = [&](const float* f, std::size_t n, uint32_t, int channels) {
    for (std::size_t i = 0; i < n * std::size_t(channels); ++i)
      loudest = std::max(loudest, double(std::abs(f[i])));
  };
  pc::CaptureBackend machine(options);
  backend = &machine;
  EXPECT_EQ(pc::RunCaptured(machine, [] { return RunProgram({}); }), 0);
  EXPECT_EQ(machine.ConsoleLines().back(), kCreditsLine);
  EXPECT_GT(loudest, 0.05) << "the song was heard";
}

}  // namespace
