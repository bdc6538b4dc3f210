// The golden trace: the whole run on the capture machine, with NO SOUND and with AUTODETECT
// SOUND, as one line a refresh (the refresh, the scene, the song position, a hash of the
// picture as shown and one of the DAC) and one line a second of sound, compared with the
// traces kept in tests/golden/. A difference names the first refresh (or second of sound)
// that differs, with its scene and song position, and where to look.
// After a deliberate change of what the show shows or plays, scripts/update-golden rewrites
// the traces (it runs these tests with GLIMT_UPDATE_GOLDEN naming the folder to write).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/golden_trace.h"

namespace {

using testing_support::Trace;

struct Case {
  const char* sound;  // the menu's answer
  const char* file;   // in tests/golden/
  const char* title;
};

class GoldenTrace : public testing::TestWithParam<Case> {};

TEST_P(GoldenTrace, TheWholeRunShowsAndPlaysAsItsGoldenTrace) {
  const Case& c = GetParam();
  const Trace actual = testing_support::CaptureTrace(c.sound);
  ASSERT_FALSE(actual.refreshes.empty());
  if (const char* update = std::getenv("GLIMT_UPDATE_GOLDEN"); update && *update) {
    const std::string path = std::string(update) + "/" + c.file;
    std::ofstream out(path, std::ios::trunc);
    out << testing_support::TraceText(actual, c.title);
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    std::printf("wrote %s: %zu refreshes, %zu seconds of sound\n", path.c_str(),
                actual.refreshes.size(), actual.seconds.size());
    return;
  }
  const std::string path = std::string(GLIMT_SOURCE_DIR) + "/tests/golden/" + c.file;
  Trace golden;
  ASSERT_TRUE(testing_support::ReadTrace(path, golden))
      << "cannot read " << path << ": scripts/update-golden writes it";
  const std::string difference = testing_support::CompareTraces(golden, actual, c.sound);
  EXPECT_TRUE(difference.empty()) << path << ":\n" << difference;
}

INSTANTIATE_TEST_SUITE_P(
    Show, GoldenTrace,
    testing::Values(Case{"none", "no-sound.txt",
                         "The whole run with NO SOUND: glimt-capture --sound none"},
                    Case{"auto", "autodetect-sound.txt",
                         "The whole run with AUTODETECT SOUND: glimt-capture --sound auto"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.sound) == "none" ? "NoSound" : "AutodetectSound";
    });

}  // namespace
