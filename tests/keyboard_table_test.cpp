// The shared key table: browser key codes reach the same scan codes and BIOS key words that the
// desktop's SDL scan codes do, with the BIOS's rules for Shift, Caps Lock, Ctrl, Alt and Num Lock.
#include "pc/keyboard_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One key press and what it must produce. bios is the BIOS key word, with the scan code in the
// high byte and the character in the low one: 0x1E61 is scan 0x1E and 'a'. A bios of 0 means the
// press types nothing, though its scan code still counts.
struct Case {
  const char* code;
  pc::KeyModifiers mods;
  uint8_t scan;
  uint16_t bios;
};

constexpr pc::KeyModifiers kNone{};
constexpr pc::KeyModifiers kShift{.shift = true};
constexpr pc::KeyModifiers kCaps{.caps_lock = true};
constexpr pc::KeyModifiers kCapsShift{.shift = true, .caps_lock = true};
constexpr pc::KeyModifiers kCtrl{.ctrl = true};
constexpr pc::KeyModifiers kAlt{.alt = true};
constexpr pc::KeyModifiers kNum{.num_lock = true};

TEST(KeyboardTable, DomCodesTypeAsTheBiosDoes) {
  // Two codes may share a scan code: Enter and NumpadEnter both give 0x1C, ArrowUp and Numpad8
  // both 0x48. For Numpad8, Num Lock changes only the low byte of the word, from 0x00 to 0x38, the
  // character '8'.
  const Case cases[] = {
      {"KeyA", kNone, 0x1E, 0x1E61},       {"KeyA", kShift, 0x1E, 0x1E41},
      {"KeyA", kCaps, 0x1E, 0x1E41},       {"KeyA", kCapsShift, 0x1E, 0x1E61},
      {"KeyC", kCtrl, 0x2E, 0x2E03},       {"KeyA", kAlt, 0x1E, 0},
      {"Digit1", kShift, 0x02, 0x0221},    {"Digit1", kCaps, 0x02, 0x0231},  // Caps: letters only
      {"Digit2", kCtrl, 0x03, 0},          {"Enter", kNone, 0x1C, 0x1C0D},
      {"NumpadEnter", kNone, 0x1C, 0x1C0D}, {"Escape", kNone, 0x01, 0x011B},
      {"ArrowUp", kNone, 0x48, 0x4800},    {"ArrowDown", kShift, 0x50, 0x5000},
      {"F1", kNone, 0x3B, 0x3B00},         {"F11", kNone, 0x57, 0},
      {"Numpad8", kNone, 0x48, 0x4800},    {"Numpad8", kNum, 0x48, 0x4838},
      {"NumpadAdd", kNone, 0x4E, 0x4E2B},  {"ShiftLeft", kNone, 0x2A, 0},
      {"CapsLock", kNone, 0x3A, 0},        {"Tab", kShift, 0x0F, 0},
      {"Pause", kNone, 0x45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const uint16_t usage = pc::UsageOfDomCode(c.code);
    // 0 stands for no key, so the lookups below would tell nothing about this code.
    ASSERT_NE(usage, 0);
    EXPECT_EQ(pc::ScanCodeOfUsage(usage), c.scan);
    EXPECT_EQ(pc::BiosKeyOfUsage(usage, c.mods), c.bios);
  }
}

TEST(KeyboardTable, KeysNoPcHasAreNotKeys) {
  // The lookup is exact, case included: "keya" finds nothing although "KeyA" does.
  for (const char* code : {"", "keya", "Fn", "AudioVolumeUp", "F13", "NumpadEqual"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(pc::UsageOfDomCode(code), 0);
  }
  EXPECT_EQ(pc::ScanCodeOfUsage(0), 0);
  EXPECT_EQ(pc::ScanCodeOfUsage(0x68), 0);  // F13
  EXPECT_EQ(pc::ScanCodeOfUsage(0x1000), 0);
  EXPECT_EQ(pc::BiosKeyOfUsage(0x1000, {}), 0);
}

}  // namespace
