/*
 * Checks the command line at three levels: the two switch predicates called directly, the show run
 * inside the test process through RunShow, and the built glimt and glimt-capture programs started
 * through RunChild. The in-process runs leave their results in globals, SkipRetrace and the text
 * memory, so a check belongs straight after its run, before another run replaces them. Tests that
 * run a program first create a TempCurrentDirectory, which gives relative file names a place of
 * their own and lets Holds tell what was written.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "tests/support/child_run.h"
#include "runtime/skip_retrace.h"
#include "shell/shell.h"

namespace {

// Both flags false means the parameter is no switch at all; no row has both true.
struct Case {
  const char* parameter;
  bool retrace;
  bool help;
};

TEST(CommandLine, OnlyTheExactSwitchesCount) {
  const Case cases[] = {
      {"R", true, false},   {"/R", true, false},  {"r", true, false},   {"/r", true, false},
      {"-r", true, false},  {"-R", true, false},  {"?", false, true},   {"/?", false, true},
      {"-?", false, true},  {"/h", false, true},  {"-h", false, true},  {"-H", false, true},
      {"/H", false, false}, {"h", false, false},  {"H", false, false},  {"/RR", false, false},
      {" /R", false, false}, {"", false, false},  {"/??", false, false},
  };
  for (const Case& c : cases) {
    // The quotes make an empty parameter or a leading space visible in a failure message.
    EXPECT_EQ(IsRetraceSwitch(c.parameter), c.retrace) << '"' << c.parameter << '"';
    EXPECT_EQ(IsHelpSwitch(c.parameter), c.help) << '"' << c.parameter << '"';
  }
}

// Text rows are 80 cells of two bytes, a character and its attribute, so row 20 counted from 1
// starts at byte 19 * 160 = 3040, where the Y of "You" must stand.
TEST(CommandLine, HelpPrintsThreeLinesAtRowTwentyAndTouchesNothing) {
  testing_support::TempCurrentDirectory dir;
  auto run = testing_support::RunShow({"/?"}, "");
  EXPECT_EQ(run.code, 0);
  // Must stop the test on a mismatch: the lines below index the vector up to 2.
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
  // The run before left SkipRetrace at 1, so a 0 here also shows that a run without the switch in
  // first place clears it.
  testing_support::RunShow({"x", "/R"}, "", esc);
  EXPECT_EQ(SkipRetrace, 0);
  testing_support::RunShow({"/H"}, "", esc);
  EXPECT_EQ(SkipRetrace, 0);
}

// The programs' own command lines, as a user types them: the native --help and --version
// pages, the DOS help switch, and glimt-capture's GNU options with their messages and codes.
// No display is set, so a run that wrongly starts the show ends at once with code 1.
TEST(CommandLine, TheProgramsAnswerTheirOptions) {
  testing_support::TempCurrentDirectory dir;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int code;
    // out_start is compared as a prefix, err as the whole of standard error.
    std::string out_start, err;
  };
  const std::string home = dir.path().string();
  const std::string kNothingWritten =
      "glimt-capture: nothing written: give --video, --frames, --wav, --log, --still or "
      "--stats\n";
  // Two rows with mixed options show that the first one decides. "1e15" comes back as 1e+15
  // because the message prints the parsed number, not the typed text. 1700 is under the limit of
  // 1800 by itself, but the show takes more than the 100 seconds left.
  const Case cases[] = {
      {GLIMT_BINARY, {"--version"}, 0, "glimt " GLIMT_VERSION "\n", ""},
      {GLIMT_BINARY, {"--version", "/R"}, 0, "glimt " GLIMT_VERSION "\n", ""},
      {GLIMT_BINARY, {"--help"}, 0, "usage: glimt [switch]\n", ""},
      {GLIMT_BINARY, {"/?"}, 0, "You can use this commands key:\n", ""},
      {GLIMT_BINARY, {"/?", "--help"}, 0, "You can use this commands key:\n", ""},
      {GLIMT_CAPTURE, {"--version"}, 0, "glimt-capture (glimt) " GLIMT_VERSION "\n", ""},
      {GLIMT_CAPTURE, {"--help"}, 0, "usage: glimt-capture [options]", ""},
      {GLIMT_CAPTURE, {"--sound=bogus"}, 2, "",
       "glimt-capture: --sound takes auto, manual or none, not 'bogus'\n"},
      {GLIMT_CAPTURE, {"--sound", "bogus"}, 2, "",
       "glimt-capture: --sound takes auto, manual or none, not 'bogus'\n"},
      {GLIMT_CAPTURE, {"--scene=7"}, 2, "", "glimt-capture: --scene takes 1 to 6, not '7'\n"},
      {GLIMT_CAPTURE, {"--esc-at", "soon"}, 2, "",
       "glimt-capture: --esc-at takes a number of seconds, not 'soon'\n"},
      {GLIMT_CAPTURE, {"--frames"}, 2, "", "glimt-capture: --frames needs a value\n"},
      {GLIMT_CAPTURE, {"--write-module=song.s3m"}, 0, "", ""},
      {GLIMT_CAPTURE, {}, 2, "", kNothingWritten},
      {GLIMT_CAPTURE, {"--esc-at", "3", "--", "/R"}, 2, "", kNothingWritten},
      {GLIMT_CAPTURE, {"--menu-seconds", "2000", "--stats"}, 2, "",
       "glimt-capture: --menu-seconds 2000 is past the run's limit of 1800 emulated seconds\n"},
      {GLIMT_CAPTURE, {"--menu-seconds", "1e15", "--stats"}, 2, "",
       "glimt-capture: --menu-seconds 1e+15 is past the run's limit of 1800 emulated seconds\n"},
      {GLIMT_CAPTURE, {"--still-at=1801", "--still", "s.png"}, 2, "",
       "glimt-capture: --still-at 1801 is past the run's limit of 1800 emulated seconds\n"},
      {GLIMT_CAPTURE, {"--menu-seconds", "1700", "--stats"}, 2, "",
       "glimt-capture: --menu-seconds 1700 and the show pass the run's limit of 1800 emulated "
       "seconds: give less, or --esc-at\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(argv));
    const auto run = testing_support::RunChild(argv, [&] {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("XDG_PICTURES_DIR");
      ::unsetenv("XDG_CONFIG_HOME");
      ::setenv("HOME", home.c_str(), 1);
    });
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << run.out;
    // An empty prefix matches whatever was printed, so silence needs a check of its own.
    if (c.out_start.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
  }
  // All rows share this directory, so the file from the --write-module row is still here after the
  // loop.
  EXPECT_TRUE(dir.Holds("song.s3m")) << "--write-module=FILE writes FILE";
  EXPECT_FALSE(dir.Holds("kordel.s3m")) << "no run of the show";
}

// glimt-capture's help fits a terminal of 80 columns and says where a run stops.
TEST(CommandLine, CaptureHelpFitsEightyColumnsAndNamesTheLimit) {
  testing_support::TempCurrentDirectory dir;
  const auto run = testing_support::RunChild({GLIMT_CAPTURE, "--help"});
  ASSERT_EQ(run.code, 0);
  std::istringstream lines(run.out);
  // getline drops the line end, so a line may hold at most 79 bytes.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  for (const char* part : {"1800 emulated", "exit status 3", "Exit status", "standard output"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

// The usage page names everything a user looks for, the screenshot folder as found.
TEST(CommandLine, GlimtHelpNamesSwitchesKeysEnvironmentFolderAndExitCodes) {
  testing_support::TempCurrentDirectory dir;
  const std::string home = dir.path().string();
  // The expected "~/Pictures/glimt" is the fallback folder. It appears only with XDG_PICTURES_DIR
  // unset and a home without a user-dirs.dirs, so the environment of whoever runs the test must
  // not show through.
  const auto run = testing_support::RunChild({GLIMT_BINARY, "--help"}, [&] {
    ::unsetenv("DISPLAY");
    ::unsetenv("XDG_PICTURES_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.c_str(), 1);
  });
  ASSERT_EQ(run.code, 0);
  // Only presence is checked, so the page may be reordered freely as long as these words stay.
  for (const char* part : {"/R", "/?", "--version", "Esc", "F11", "F12", "Pause",
                           "GLIMT_AUDIO_DEVICE", "XDG_PICTURES_DIR", "user-dirs.dirs",
                           "Screenshots go to ~/Pictures/glimt.", "Exit status", "203"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

}  // namespace
