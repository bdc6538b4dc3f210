// The keyboard controller: port 60h shows every make and break code in order, each for a whole
// refresh the program has read it in, so presses shorter than a frame still reach the menu,
// the sound dialogue and the show; held keys, repeats, a full queue and Esc held for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "pc/backend.h"
#include "hosts/capture/capture_machine.h"
#include "pc/pc.h"
#include "shell/menu.h"
#include "shell/shell.h"

namespace {

// ---- The controller, step by step -----------------------------------------------------------

struct Step {
  enum Kind : uint8_t { Key, Read, Retrace, HoldEsc } kind;
  uint8_t code = 0;  // Key: the set-1 code, release with bit 7
};

Step Key(uint8_t code) { return {Step::Key, code}; }
constexpr Step kRead{Step::Read};
constexpr Step kRetrace{Step::Retrace};
constexpr Step kHoldEsc{Step::HoldEsc};

// Reads once in each of `refreshes` refreshes, waiting for the retrace in between.
std::vector<Step> ReadEachRefresh(int refreshes) {
  std::vector<Step> steps{kRead};
  for (int i = 1; i < refreshes; ++i) steps.insert(steps.end(), {kRetrace, kRead});
  return steps;
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

constexpr uint8_t kDown = 0x50, kDownUp = 0xD0, kEnter = 0x1C, kEnterUp = 0x9C, kEsc = 0x01;

struct ControllerCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<uint8_t> reads;  // what each Read step returned
};

TEST(KeyboardController, ShowsEveryCodeInOrderForAWholeRefreshThatReadsIt) {
  std::vector<ControllerCase> cases = {
      {"a press and its release before the first read",
       Then({Key(kEnter), Key(kEnterUp)}, ReadEachRefresh(3)),
       {kEnter, kEnter, kEnterUp}},
      {"a release after the press was read through a refresh shows at once",
       Then(Then({Key(kDown)}, ReadEachRefresh(2)), {Key(kDownUp), kRead}),
       {kDown, kDown, kDownUp}},
      {"a refresh with no read does not count",
       {Key(kEnter), Key(kEnterUp), kRead, kRetrace, kRetrace, kRetrace, kRead, kRetrace, kRead},
       {kEnter, kEnter, kEnterUp}},
      {"Down, Down, Enter: one code a refresh",
       Then({Key(kDown), Key(kDownUp), Key(kDown), Key(kDownUp), Key(kEnter), Key(kEnterUp)},
            ReadEachRefresh(8)),
       {kDown, kDown, kDownUp, kDown, kDownUp, kEnter, kEnterUp, kEnterUp}},
      {"a held key stays, and its repeats add nothing",
       Then({Key(kDown), Key(kDown), Key(kDown), Key(kDown), Key(kDownUp)}, ReadEachRefresh(4)),
       {kDown, kDown, kDownUp, kDownUp}},
      {"a full queue drops its oldest codes",
       Then({Key(2), Key(3), Key(4), Key(5), Key(6), Key(7), Key(8), Key(9), Key(10), Key(11),
             Key(12), Key(13), Key(14), Key(15), Key(16), Key(17), Key(18), Key(19), Key(20)},
            ReadEachRefresh(18)),
       {2, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"Esc held takes the port at once and keeps it",
       Then({Key(kDown), Key(kDownUp), Key(kEnter), kHoldEsc, Key(kEnterUp)}, ReadEachRefresh(4)),
       {kEsc, kEsc, kEsc, kEsc}},
  };
  for (const ControllerCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::PoweredMachine machine;
    std::vector<uint8_t> reads;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Key: pc::KeyEvent(step.code & 0x7F, (step.code & 0x80) == 0, 0); break;
        case Step::Read: reads.push_back(pc::InPort(0x60)); break;
        case Step::Retrace: pc::WaitVerticalRetrace(); break;
        case Step::HoldEsc: pc::HoldEscape(); break;
      }
    }
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(KeyboardController, EveryPressReachesTheBiosQueue) {
  testing_support::PoweredMachine machine;
  for (uint16_t key : {0x0231, 0x0332, 0x1C0D}) {
    pc::KeyEvent(uint8_t(key >> 8), true, key);
    pc::KeyEvent(uint8_t(key >> 8), false, 0);
  }
  std::vector<uint16_t> read;
  while (pc::BiosKeyWaiting()) read.push_back(pc::BiosReadKey());
  EXPECT_EQ(read, (std::vector<uint16_t>{0x0231, 0x0332, 0x1C0D}));
}

// ---- The whole program, keys pressed and released inside one refresh ------------------------

// A moment inside refresh `k`: the i-th of up to nine events, all before the retrace.
double InsideRefresh(int k, int i = 0) { return (k + 0.1 + 0.1 * i) / pc::kRefreshRate; }

// Press and release of each key in turn, all inside refresh `k`.
std::vector<pc::ScriptedKey> Taps(int k, const std::vector<uint16_t>& bios_keys) {
  std::vector<pc::ScriptedKey> keys;
  int i = 0;
  for (uint16_t bios : bios_keys) {
    const uint8_t scan = uint8_t(bios >> 8);
    keys.push_back({InsideRefresh(k, i++), scan, true, bios});
    keys.push_back({InsideRefresh(k, i++), scan, false, 0});
  }
  return keys;
}

constexpr uint16_t kBiosEnter = 0x1C0D, kBiosDown = 0x5000, kBiosOne = 0x0231, kBiosEsc = 0x011B;

// Down held from the start through refresh 40 leaves the selector at 1.9 after 41 steps: the
// band sits just above NO SOUND, one step more keeps MANUAL SOUND, two reach NO SOUND.
std::vector<pc::ScriptedKey> DownToTheEdgeOfNoSound() {
  return {{0.0, pc::kScanDown, true, kBiosDown}, {InsideRefresh(40), pc::kScanDown, false, 0}};
}

std::vector<pc::ScriptedKey> Join(std::vector<pc::ScriptedKey> a,
                                  const std::vector<pc::ScriptedKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int ScenesStarted(const testing_support::ShowRun& run) {
  int started = 0;
  for (const auto& e : run.log) started += e.kind == pc::CaptureEvent::Kind::SceneStarted;
  return started;
}

bool Printed(const testing_support::ShowRun& run, const std::string& line) {
  for (const auto& l : run.console)
    if (l == line) return true;
  return false;
}

int Count(const testing_support::ShowRun& run, const std::string& line) {
  int n = 0;
  for (const auto& l : run.console) n += l == line;
  return n;
}

testing_support::ShowRun RunWithKeys(const std::vector<pc::ScriptedKey>& keys,
                                     double hold_escape_at) {
  testing_support::TempCurrentDirectory dir;
  return testing_support::RunShow({}, "", [&](pc::CaptureOptions& o) {
    o.keys = keys;
    o.hold_escape_at = hold_escape_at;
  });
}

struct TapCase {
  const char* name;
  std::vector<pc::ScriptedKey> keys;
  double hold_escape_at;     // ends the run once the show is under way
  uint8_t choice;            // SoundChoice the menu left
  const char* printed;       // a console line the run must print
  int scenes_started;
};

TEST(KeysInsideOneRefresh, ReachTheMenuTheDialogueAndTheShow) {
  const std::vector<TapCase> cases = {
      {"Enter in the menu starts the show", Taps(10, {kBiosEnter}), 1.5, 3,
       " Free EMS after loading : 0 KB", 1},
      {"Down, Down, Enter choose NO SOUND",
       Join(DownToTheEdgeOfNoSound(), Taps(45, {kBiosDown, kBiosDown, kBiosEnter})), 2.0, 1,
       " Free EMS after loading : 0 KB", 1},
      {"\"1\", Enter in the MANUAL SOUND dialogue choose output 1",
       Join(Join(DownToTheEdgeOfNoSound(), Taps(45, {kBiosDown, kBiosEnter})),
            Taps(80, {kBiosOne, kBiosEnter})),
       2.5, 2, " Output device (0-1): 1", 1},
      {"Esc in the show skips to the credits line",
       Join(Taps(10, {kBiosEnter}), Taps(300, {kBiosEsc})), -1, 3, kCreditsLine, 1},
  };
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunWithKeys(c.keys, c.hold_escape_at);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(SoundChoice, c.choice);
    EXPECT_TRUE(Printed(run, c.printed)) << "missing: " << c.printed;
    EXPECT_EQ(ScenesStarted(run), c.scenes_started);
    EXPECT_LE(Count(run, " Output device (0-1): 1") + Count(run, " Output device (0-1): "), 1)
        << "asked twice";
  }
}

// Esc pressed and let go inside a refresh of the show ends it as a press held for a refresh
// does: the same scenes, the same refreshes, the same pictures.
TEST(KeysInsideOneRefresh, EscTappedInTheShowEndsItAsEscHeldForARefresh) {
  const auto enter = Taps(10, {kBiosEnter});
  const double esc_at = InsideRefresh(300);
  const auto tapped = RunWithKeys(Join(enter, {{esc_at, pc::kScanEsc, true, kBiosEsc},
                                               {esc_at + 0.001, pc::kScanEsc, false, 0}}),
                                  -1);
  const auto held =
      RunWithKeys(Join(enter, {{esc_at, pc::kScanEsc, true, kBiosEsc},
                               {esc_at + 1 / pc::kRefreshRate, pc::kScanEsc, false, 0}}),
                  -1);
  ASSERT_FALSE(tapped.console.empty());
  EXPECT_EQ(tapped.console.back(), kCreditsLine);
  EXPECT_EQ(tapped.log, held.log);
  EXPECT_EQ(tapped.frame_hashes, held.frame_hashes);
}

}  // namespace
