/*
 * Checks how parameters are recognised, first by calling the two switch predicates directly, then
 * by running the whole program on the capture machine and reading what it leaves: console lines,
 * text memory and the global SkipRetrace.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "runtime/skip_retrace.h"
#include "shell/shell.h"

namespace {

struct Case {
  const char* parameter;
  bool retrace;
  bool help;
};

TEST(CommandLine, OnlyTheExactSwitchesCount) {
  // Case matters for help but not for retrace: -H is help while /H is nothing. A bare letter works
  // only for R, and a leading space or extra character spoils a match.
  const Case cases[] = {
      {"R", true, false},   {"/R", true, false},  {"r", true, false},   {"/r", true, false},
      {"-r", true, false},  {"-R", true, false},  {"?", false, true},   {"/?", false, true},
      {"-?", false, true},  {"/h", false, true},  {"-h", false, true},  {"-H", false, true},
      {"/H", false, false}, {"h", false, false},  {"H", false, false},  {"/RR", false, false},
      {" /R", false, false}, {"", false, false},  {"/??", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRetraceSwitch(c.parameter), c.retrace) << '"' << c.parameter << '"';
    EXPECT_EQ(IsHelpSwitch(c.parameter), c.help) << '"' << c.parameter << '"';
  }
}

TEST(CommandLine, HelpPrintsThreeLinesAtRowTwentyAndTouchesNothing) {
  testing_support::TempCurrentDirectory dir;
  // The empty second argument leaves the menu without scripted keys, so help must end the run
  // before it.
  auto run = testing_support::RunShow({"/?"}, "");
  EXPECT_EQ(run.code, 0);
  ASSERT_EQ(run.console.size(), 3u);
  EXPECT_EQ(run.console[0], "You can use this commands key:");
  EXPECT_EQ(run.console[1], " GLIMT /R  - for disable \"Wait Vertical Retrace\" (100-166 CPU)");
  EXPECT_EQ(run.console[2], " GLIMT /?  - for this help =)");
  EXPECT_TRUE(run.frame_hashes.empty()) << "help must not need the display";
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
  // The first line went to row 20 of a cleared screen.
  EXPECT_EQ(pc::TextMemory()[19 * 160], 'Y');
}

TEST(CommandLine, RetraceSwitchCountsOnlyAsFirstParameter) {
  testing_support::TempCurrentDirectory dir;
  // Esc at once ends the run in the menu; the switch is read before that.
  auto esc = [](pc::CaptureOptions& o) { o.keys.push_back({0.0, pc::kScanEsc, true, 0x011B}); };
  testing_support::RunShow({"-R"}, "", esc);
  EXPECT_EQ(SkipRetrace, 1);
  testing_support::RunShow({"x", "/R"}, "", esc);
  // The previous run left 1 in this global, so 0 also shows that a run without the switch resets
  // it.
  EXPECT_EQ(SkipRetrace, 0);
  testing_support::RunShow({"/H"}, "", esc);
  EXPECT_EQ(SkipRetrace, 0);
}

}  // namespace
