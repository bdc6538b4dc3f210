// glimt-capture --still as the web build runs it for the page's preview and poster: the refresh
// at the asked time, sharply scaled into a letterboxed frame or written as --frames writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/png_read.h"
#include "picture/sharp_scale.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDirectory;

int Capture(const std::string& arguments) {
  const int status = std::system((testing_support::ProgramCommand(GLIMT_CAPTURE) +
                                  " --quiet --sound none " + arguments + " >/dev/null 2>err.txt")
                                     .c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Refresh 140 is the first to end after 2 s (141 refreshes take 2.012 s).
constexpr const char* kAt = "--scene 3 --still-at 2 --esc-at 2.2 --frames frames";
constexpr const char* kFrame = "frames/000140.png";

TEST(StillPicture, LetterboxedAtTheSharpScalingOfTheRefreshShown) {
  TempCurrentDirectory dir;
  ASSERT_EQ(Capture(std::string(kAt) + " --still preview.png"), 0) << ReadAll("err.txt");
  std::vector<uint32_t> frame, still;
  int fw = 0, fh = 0, sw = 0, sh = 0;
  ASSERT_TRUE(ReadPng(kFrame, frame, fw, fh));
  ASSERT_TRUE(ReadPng("preview.png", still, sw, sh));
  ASSERT_EQ(sw, 1200);
  ASSERT_EQ(sh, 630);
  // 840x630 in the middle, as the scaler makes it; black bars of 180 columns either side.
  std::vector<uint32_t> scaled(840 * 630);
  pc::SharpScaler().Scale(frame.data(), fw, fh, reinterpret_cast<uint8_t*>(scaled.data()), 840, 630,
                          840 * 4);
  int wrong = 0, lit = 0;
  for (int y = 0; y < 630; ++y)
    for (int x = 0; x < 1200; ++x) {
      const uint32_t want =
          x < 180 || x >= 1020 ? 0 : scaled[std::size_t(y) * 840 + std::size_t(x - 180)] & 0xFFFFFF;
      wrong += still[std::size_t(y) * 1200 + std::size_t(x)] != want;
      lit += want != 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lit, 840 * 630 / 10) << "the scene's picture, not a black one";
}

TEST(StillPicture, NativeIsTheRefreshAsFramesWritesIt) {
  TempCurrentDirectory dir;
  ASSERT_EQ(Capture(std::string(kAt) + " --still poster.png --still-size native"), 0)
      << ReadAll("err.txt");
  EXPECT_EQ(ReadAll("poster.png"), ReadAll(kFrame));
}

TEST(StillPicture, BadRequestsSayWhy) {
  TempCurrentDirectory dir;
  EXPECT_EQ(Capture("--still p.png --still-size 1200"), 2);
  EXPECT_NE(ReadAll("err.txt").find("--still-size takes WIDTHxHEIGHT"), std::string::npos);
  EXPECT_EQ(Capture("--still p.png --still-at soon"), 2);
  // A time after the run's end: the run is whole, the picture is not written, and it says so.
  EXPECT_EQ(Capture("--scene 6 --esc-at 1 --still p.png --still-at 50"), 1);
  EXPECT_NE(ReadAll("err.txt").find("ended before --still-at 50 s"), std::string::npos)
      << ReadAll("err.txt");
  EXPECT_FALSE(fs::exists("p.png"));
}

}  // namespace
