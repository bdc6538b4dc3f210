// Scan codes by key position, as a PC keyboard sends them; the characters are those of the
// US layout, which is what a BIOS without a keyboard driver types.
#include "pc/keyboard_table.h"

#include <array>

namespace pc {
namespace {

struct KeyInfo {
  uint16_t usage;        // USB HID usage, keyboard page
  const char* dom_code;  // the browser's name for the same key position
  uint8_t scan;
  char plain;    // typed without Shift (0: types nothing)
  char shifted;  // typed with Shift
};

constexpr KeyInfo kKeys[] = {
    {0x29, "Escape", 0x01, 0x1B, 0x1B},
    {0x1E, "Digit1", 0x02, '1', '!'},
    {0x1F, "Digit2", 0x03, '2', '@'},
    {0x20, "Digit3", 0x04, '3', '#'},
    {0x21, "Digit4", 0x05, '4', '$'},
    {0x22, "Digit5", 0x06, '5', '%'},
    {0x23, "Digit6", 0x07, '6', '^'},
    {0x24, "Digit7", 0x08, '7', '&'},
    {0x25, "Digit8", 0x09, '8', '*'},
    {0x26, "Digit9", 0x0A, '9', '('},
    {0x27, "Digit0", 0x0B, '0', ')'},
    {0x2D, "Minus", 0x0C, '-', '_'},
    {0x2E, "Equal", 0x0D, '=', '+'},
    {0x2A, "Backspace", 0x0E, 0x08, 0x08},
    {0x2B, "Tab", 0x0F, 0x09, 0},
    {0x14, "KeyQ", 0x10, 'q', 'Q'},
    {0x1A, "KeyW", 0x11, 'w', 'W'},
    {0x08, "KeyE", 0x12, 'e', 'E'},
    {0x15, "KeyR", 0x13, 'r', 'R'},
    {0x17, "KeyT", 0x14, 't', 'T'},
    {0x1C, "KeyY", 0x15, 'y', 'Y'},
    {0x18, "KeyU", 0x16, 'u', 'U'},
    {0x0C, "KeyI", 0x17, 'i', 'I'},
    {0x12, "KeyO", 0x18, 'o', 'O'},
    {0x13, "KeyP", 0x19, 'p', 'P'},
    {0x2F, "BracketLeft", 0x1A, '[', '{'},
    {0x30, "BracketRight", 0x1B, ']', '}'},
    {0x28, "Enter", 0x1C, 0x0D, 0x0D},
    {0xE0, "ControlLeft", 0x1D, 0, 0},
    {0x04, "KeyA", 0x1E, 'a', 'A'},
    {0x16, "KeyS", 0x1F, 's', 'S'},
    {0x07, "KeyD", 0x20, 'd', 'D'},
    {0x09, "KeyF", 0x21, 'f', 'F'},
    {0x0A, "KeyG", 0x22, 'g', 'G'},
    {0x0B, "KeyH", 0x23, 'h', 'H'},
    {0x0D, "KeyJ", 0x24, 'j', 'J'},
    {0x0E, "KeyK", 0x25, 'k', 'K'},
    {0x0F, "KeyL", 0x26, 'l', 'L'},
    {0x33, "Semicolon", 0x27, ';', ':'},
    {0x34, "Quote", 0x28, '\'', '"'},
    {0x35, "Backquote", 0x29, '`', '~'},
    {0xE1, "ShiftLeft", 0x2A, 0, 0},
    {0x31, "Backslash", 0x2B, '\\', '|'},
    {0x1D, "KeyZ", 0x2C, 'z', 'Z'},
    {0x1B, "KeyX", 0x2D, 'x', 'X'},
    {0x06, "KeyC", 0x2E, 'c', 'C'},
    {0x19, "KeyV", 0x2F, 'v', 'V'},
    {0x05, "KeyB", 0x30, 'b', 'B'},
    {0x11, "KeyN", 0x31, 'n', 'N'},
    {0x10, "KeyM", 0x32, 'm', 'M'},
    {0x36, "Comma", 0x33, ',', '<'},
    {0x37, "Period", 0x34, '.', '>'},
    {0x38, "Slash", 0x35, '/', '?'},
    {0xE5, "ShiftRight", 0x36, 0, 0},
    {0x55, "NumpadMultiply", 0x37, '*', '*'},
    {0xE2, "AltLeft", 0x38, 0, 0},
    {0x2C, "Space", 0x39, ' ', ' '},
    {0x39, "CapsLock", 0x3A, 0, 0},
    {0x3A, "F1", 0x3B, 0, 0},
    {0x3B, "F2", 0x3C, 0, 0},
    {0x3C, "F3", 0x3D, 0, 0},
    {0x3D, "F4", 0x3E, 0, 0},
    {0x3E, "F5", 0x3F, 0, 0},
    {0x3F, "F6", 0x40, 0, 0},
    {0x40, "F7", 0x41, 0, 0},
    {0x41, "F8", 0x42, 0, 0},
    {0x42, "F9", 0x43, 0, 0},
    {0x43, "F10", 0x44, 0, 0},
    {0x53, "NumLock", 0x45, 0, 0},
    {0x47, "ScrollLock", 0x46, 0, 0},
    // The keypad's digits and point type only with Num Lock on (see BiosKeyOfUsage).
    {0x5F, "Numpad7", 0x47, '7', '7'},
    {0x60, "Numpad8", 0x48, '8', '8'},
    {0x61, "Numpad9", 0x49, '9', '9'},
    {0x56, "NumpadSubtract", 0x4A, '-', '-'},
    {0x5C, "Numpad4", 0x4B, '4', '4'},
    {0x5D, "Numpad5", 0x4C, '5', '5'},
    {0x5E, "Numpad6", 0x4D, '6', '6'},
    {0x57, "NumpadAdd", 0x4E, '+', '+'},
    {0x59, "Numpad1", 0x4F, '1', '1'},
    {0x5A, "Numpad2", 0x50, '2', '2'},
    {0x5B, "Numpad3", 0x51, '3', '3'},
    {0x62, "Numpad0", 0x52, '0', '0'},
    {0x63, "NumpadDecimal", 0x53, '.', '.'},
    {0x64, "IntlBackslash", 0x56, '\\', '|'},
    {0x44, "F11", 0x57, 0, 0},
    {0x45, "F12", 0x58, 0, 0},
    {0x87, "IntlRo", 0x73, 0, 0},
    {0x89, "IntlYen", 0x7D, 0, 0},
    // Keys sent with an E0 prefix: port 60h ends up holding the code after it.
    {0x58, "NumpadEnter", 0x1C, 0x0D, 0x0D},
    {0xE4, "ControlRight", 0x1D, 0, 0},
    {0x54, "NumpadDivide", 0x35, '/', '/'},
    {0x46, "PrintScreen", 0x37, 0, 0},
    {0xE6, "AltRight", 0x38, 0, 0},
    {0x4A, "Home", 0x47, 0, 0},
    {0x52, "ArrowUp", 0x48, 0, 0},
    {0x4B, "PageUp", 0x49, 0, 0},
    {0x50, "ArrowLeft", 0x4B, 0, 0},
    {0x4F, "ArrowRight", 0x4D, 0, 0},
    {0x4D, "End", 0x4F, 0, 0},
    {0x51, "ArrowDown", 0x50, 0, 0},
    {0x4E, "PageDown", 0x51, 0, 0},
    {0x49, "Insert", 0x52, 0, 0},
    {0x4C, "Delete", 0x53, 0, 0},
    {0xE3, "MetaLeft", 0x5B, 0, 0},
    {0xE7, "MetaRight", 0x5C, 0, 0},
    {0x65, "ContextMenu", 0x5D, 0, 0},
    // Pause sends E1 1D 45 E1 9D C5 on a press (the backend delivers its last byte).
    {kUsagePause, "Pause", 0x45, 0, 0},
};

const KeyInfo* Find(uint16_t usage) {
  static const auto table = [] {
    std::array<const KeyInfo*, 256> t{};
    for (const KeyInfo& k : kKeys) t[k.usage] = &k;
    return t;
  }();
  return usage < table.size() ? table[usage] : nullptr;
}

bool IsKeypadNumber(uint16_t usage) { return usage >= 0x59 && usage <= 0x63; }

}  // namespace

uint8_t ScanCodeOfUsage(uint16_t usage) {
  const KeyInfo* k = Find(usage);
  return k ? k->scan : 0;
}

uint16_t BiosKeyOfUsage(uint16_t usage, KeyModifiers mods) {
  const KeyInfo* k = Find(usage);
  if (!k) return 0;
  // Keys that type nothing (F1..F10, the cursor and editing keys) queue their scan code with
  // ASCII 0, as the BIOS does; the modifiers and locks queue nothing.
  const bool function_key = k->scan >= 0x3B && k->scan <= 0x44;
  const bool cursor_key = k->scan >= 0x47 && k->scan <= 0x53 && k->scan != 0x4A && k->scan != 0x4E;
  const bool keypad_as_cursor = IsKeypadNumber(usage) && !mods.num_lock;
  if ((k->plain == 0 || keypad_as_cursor) && (function_key || cursor_key) && !mods.alt)
    return static_cast<uint16_t>(k->scan << 8);
  if (k->plain == 0 || mods.alt) return 0;
  if (keypad_as_cursor) return 0;
  const bool letter = k->plain >= 'a' && k->plain <= 'z';
  char c = k->plain;
  if (mods.ctrl) {
    if (!letter) return 0;
    c = static_cast<char>(k->plain - 'a' + 1);  // Ctrl+A is 01h ... Ctrl+Z is 1Ah
  } else {
    bool shift = mods.shift;
    if (letter && mods.caps_lock) shift = !shift;
    if (shift) c = k->shifted;
  }
  if (c == 0) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(c) | k->scan << 8);
}

uint16_t UsageOfDomCode(std::string_view code) {
  for (const KeyInfo& k : kKeys)
    if (code == k.dom_code) return k.usage;
  return 0;
}

}  // namespace pc
