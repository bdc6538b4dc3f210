// The environment check against each answer a DPMI host or Windows gives the multiplex
// interrupt, and what the program does when one is there.
#include "shell/text_services.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/capture_fixture.h"
#include "hosts/capture/capture_machine.h"
#include "pc/pc.h"

namespace {

struct HostCase {
  const char* name;
  std::map<uint16_t, uint16_t> multiplex;
  bool found;
};

const HostCase kHostCases[] = {
    {"plain DOS", {}, false},
    {"DPMI host", {{0x1687, 0x0000}}, true},
    {"Windows enhanced mode, AL 1", {{0x1600, 0x0A01}}, true},
    {"enhanced mode check with AL 3 goes on and finds nothing", {{0x1600, 0x0003}}, false},
    {"Windows version query", {{0x160A, 0x0000}}, true},
    {"Windows real or standard mode", {{0x4680, 0x0000}}, true},
    {"nonzero answers are no answers",
     {{0x1687, 0x0001}, {0x160A, 0x0310}, {0x4680, 0x4680}},
     false},
};

TEST(DetectWindows, EachHostAnswer) {
  for (const HostCase& c : kHostCases) {
    SCOPED_TRACE(c.name);
    pc::CaptureOptions options;
    options.setup.multiplex = c.multiplex;
    pc::CaptureBackend backend(options);
    pc::InstallBackend(&backend);
    EXPECT_EQ(DetectWindows(), c.found);
    pc::InstallBackend(nullptr);
  }
}

}  // namespace

namespace {

// The whole program under each host: the two warning lines at row 20, no window, no module
// file, exit code 0.
TEST(DetectWindows, AHostEndsTheProgramWithTheWarningBeforeAnythingIsShown) {
  for (const HostCase& c : kHostCases) {
    if (!c.found) continue;
    SCOPED_TRACE(c.name);
    testing_support::TempCurrentDirectory dir;
    auto run = testing_support::RunShow(
        {}, "", [&](pc::CaptureOptions& o) { o.setup.multiplex = c.multiplex; });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.console,
              (std::vector<std::string>{"Warning! It is DOS intro!", "use \"/?\" for help"}));
    EXPECT_TRUE(run.frame_hashes.empty()) << "the warning must not need the display";
    EXPECT_FALSE(dir.Holds("kordel.s3m"));
    const uint8_t* text = pc::TextMemory();
    EXPECT_EQ(text[19 * 160], 'W') << "the first line goes to column 1, row 20";
    EXPECT_EQ(text[20 * 160], 'u');
  }
}

}  // namespace
