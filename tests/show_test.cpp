// The whole program on the capture machine: the scene sequence on its music cues, Esc, and
// the same pictures every time.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "capture_fixture.h"
#include "scenes/scenes.h"
#include "shell/shell.h"

namespace {

using testing_support::RunShow;

struct SceneEvent {
  std::string event;
  int scene, order, row;
};

std::vector<SceneEvent> SceneEvents(const std::vector<std::string>& log) {
  std::vector<SceneEvent> events;
  std::regex pattern(R"re("event":"(scene-start|scene-end)","scene":(\d+),"order":(\d+),"row":(\d+))re");
  for (const auto& line : log) {
    std::smatch m;
    if (std::regex_search(line, m, pattern))
      events.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
  }
  return events;
}

TEST(Show, AFullRunEndsEverySceneOnItsCueAndShutsDown) {
  testing_support::TempCurrentDirectory dir;
  auto run = RunShow({}, "none");
  EXPECT_EQ(run.code, 0);
  auto events = SceneEvents(run.log);
  ASSERT_EQ(events.size(), 12u);
  for (int scene = 1; scene <= 6; ++scene) {
    const SceneEvent& start = events[2 * (scene - 1)];
    const SceneEvent& end = events[2 * (scene - 1) + 1];
    EXPECT_EQ(start.event, "scene-start");
    EXPECT_EQ(start.scene, scene);
    EXPECT_EQ(end.event, "scene-end");
    EXPECT_EQ(end.scene, scene);
    const SceneCue& cue = kSceneCues[scene - 1];
    EXPECT_EQ(end.order, cue.order) << "scene " << scene;
    if (cue.row >= 0) EXPECT_EQ(end.row, cue.row) << "scene " << scene;
  }
  ASSERT_FALSE(run.console.empty());
  EXPECT_EQ(run.console.back(), kCreditsLine);
  EXPECT_NE(run.log.back().find("\"event\":\"exit\",\"code\":0"), std::string::npos);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
  // Order 17 row 63 comes 17 patterns and 63 rows of 0.12 s after the start of the song.
  EXPECT_NEAR(double(run.frame_hashes.size()) / 70.086, (17 * 64 + 62) * 0.12, 2.0);
}

TEST(Show, EscHeldMidShowSkipsToTheShutdown) {
  testing_support::TempCurrentDirectory dir;
  auto run = RunShow({}, "none", [](pc::CaptureOptions& o) { o.keys.push_back({20.0, pc::kScanEsc, true, 0x011B}); });
  EXPECT_EQ(run.code, 0);
  auto events = SceneEvents(run.log);
  ASSERT_FALSE(events.empty());
  EXPECT_LT(events.back().scene, 6);
  EXPECT_EQ(events.back().event, "scene-end");
  EXPECT_EQ(run.console.back(), kCreditsLine);
  EXPECT_EQ(pc::VideoMode(), pc::kTextMode);
  EXPECT_LT(run.frame_hashes.size(), 21u * 71u);
}

TEST(Show, TwoRunsShowTheSamePictures) {
  testing_support::TempCurrentDirectory dir;
  auto esc = [](pc::CaptureOptions& o) { o.keys.push_back({25.0, pc::kScanEsc, true, 0x011B}); };
  auto first = RunShow({}, "none", esc);
  auto second = RunShow({}, "none", esc);
  ASSERT_GT(first.frame_hashes.size(), 1000u);
  EXPECT_EQ(first.frame_hashes, second.frame_hashes);
  EXPECT_EQ(first.log, second.log);
}

TEST(Show, ManualSoundAnsweredNoneEndsWithTheSoundBlasterLine) {
  testing_support::TempCurrentDirectory dir;
  pc::MenuScript script("manual", 0.0, '0');
  pc::CaptureBackend* backend = nullptr;
  pc::CaptureOptions options;
  options.on_poll = [&](double now) { script.Poll(*backend, now); };
  pc::CaptureBackend machine(options);
  backend = &machine;
  EXPECT_EQ(pc::RunCaptured(machine, {}), 0);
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
  options.on_sound = [&](const float* f, std::size_t n, uint32_t, int channels) {
    for (std::size_t i = 0; i < n * std::size_t(channels); ++i) loudest = std::max(loudest, double(std::abs(f[i])));
  };
  pc::CaptureBackend machine(options);
  backend = &machine;
  EXPECT_EQ(pc::RunCaptured(machine, {}), 0);
  EXPECT_EQ(machine.ConsoleLines().back(), kCreditsLine);
  EXPECT_GT(loudest, 0.05) << "the song was heard";
}

}  // namespace
