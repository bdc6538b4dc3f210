// The PC keyboard by key position: each key's set-1 scan code and the BIOS key word a press
// types on a US layout, keyed by the key's USB HID usage (page 07h). SDL's scan codes are these
// usages, and a browser's KeyboardEvent.code names them, so every backend shares one table.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// The modifier and lock states a BIOS looks at when it turns a key into a character.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

constexpr uint16_t kUsagePause = 0x48;  // sends its whole sequence on the press alone

// The set-1 make code of the key (the byte after any E0 prefix); 0 for keys a PC lacks.
uint8_t ScanCodeOfUsage(uint16_t usage);

// The BIOS key word (ASCII low, scan code high) a press queues with `mods` held; 0 when it
// queues nothing (modifiers, locks, Alt combinations).
uint16_t BiosKeyOfUsage(uint16_t usage, KeyModifiers mods);

// The usage of a browser key code ("KeyA", "Enter", "ArrowUp", ...); 0 when it is no PC key.
uint16_t UsageOfDomCode(std::string_view code);

}  // namespace pc
