// Scan codes by key position, as a PC keyboard sends them; the characters are those of the
// US layout, which is what a BIOS without a keyboard driver types.
#include "machine/desktop/sdl_keys.h"

#include <array>

namespace desktop {
namespace {

// One keyboard position: the SDL key it is looked up by, the byte the PC receives, and its two
// US-layout characters. A zero in `plain` also steers BiosKeyOf, which then queues either the bare
// scan code or nothing.
struct KeyInfo {
  SDL_Scancode key;
  uint8_t scan;
  char plain;    // typed without Shift (0: types nothing)
  char shifted;  // typed with Shift
};

// Row order doesn't matter, because Find indexes by SDL key. Scan codes aren't unique: Home and
// keypad 7 both carry 47h, so a row can't be recovered from its scan code alone.
constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0, 0},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_LSHIFT, 0x2A, 0, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_RSHIFT, 0x36, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_LALT, 0x38, 0, 0},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0, 0},
    {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},
    {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},
    {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},
    {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},
    {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0, 0},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0, 0},
    // The keypad's digits and point type only with Num Lock on (see BiosKeyOf).
    {SDL_SCANCODE_KP_7, 0x47, '7', '7'},
    {SDL_SCANCODE_KP_8, 0x48, '8', '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9', '9'},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_KP_4, 0x4B, '4', '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5', '5'},
    {SDL_SCANCODE_KP_6, 0x4D, '6', '6'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    {SDL_SCANCODE_KP_1, 0x4F, '1', '1'},
    {SDL_SCANCODE_KP_2, 0x50, '2', '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3', '3'},
    {SDL_SCANCODE_KP_0, 0x52, '0', '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', '.'},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|'},
    {SDL_SCANCODE_F11, 0x57, 0, 0},
    {SDL_SCANCODE_F12, 0x58, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0, 0},
    // Keys sent with an E0 prefix: port 60h ends up holding the code after it.
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x1D, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, 0, 0},
    {SDL_SCANCODE_RALT, 0x38, 0, 0},
    {SDL_SCANCODE_HOME, 0x47, 0, 0},
    {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_END, 0x4F, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0},
    {SDL_SCANCODE_LGUI, 0x5B, 0, 0},
    {SDL_SCANCODE_RGUI, 0x5C, 0, 0},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0, 0},
    // Pause sends E1 1D 45 E1 9D C5 on a press (the backend delivers its last byte).
    {SDL_SCANCODE_PAUSE, 0x45, 0, 0},
};

// Returns the key's row, or null when the key is out of range or has no row.
const KeyInfo* Find(SDL_Scancode key) {
  // Built once, on the first call. The pointers stay valid because kKeys has static storage.
  static const auto table = [] {
    std::array<const KeyInfo*, SDL_NUM_SCANCODES> t{};
    // If a key were listed twice, the later row would win.
    for (const KeyInfo& k : kKeys) t[k.key] = &k;
    return t;
  }();
  return key >= 0 && key < SDL_NUM_SCANCODES ? table[key] : nullptr;
}

// Relies on SDL numbering the keypad digits consecutively as 1 to 9 and then 0, so KP_0 is the
// upper end of the range.
bool IsKeypadNumber(SDL_Scancode key) {
  return (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0) || key == SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

// Zero means the key has no PC equivalent; no row uses scan code 0, so DeliverKey can drop such
// keys on that value.
uint8_t ScanCodeOf(SDL_Scancode key) {
  const KeyInfo* k = Find(key);
  return k ? k->scan : 0;
}

// Builds the BIOS keyboard word, with the scan code in the high byte and ASCII in the low byte; 0
// means nothing is queued. `mods` is SDL's KMOD mask. The order of the tests matters: function and
// cursor keys are settled before Ctrl and Shift are looked at, so those two don't change their
// result.
uint16_t BiosKeyOf(SDL_Scancode key, uint16_t mods) {
  const KeyInfo* k = Find(key);
  if (!k) return 0;
  // Keys that type nothing (F1..F10, the cursor and editing keys) queue their scan code with
  // ASCII 0, as the BIOS does; the modifiers and locks queue nothing.
  const bool function_key = k->scan >= 0x3B && k->scan <= 0x44;
  // The keypad digits and the separate cursor keys share 47h to 53h; the two codes left out are
  // keypad minus and plus, which type a character whatever Num Lock says.
  const bool cursor_key = k->scan >= 0x47 && k->scan <= 0x53 && k->scan != 0x4A && k->scan != 0x4E;
  // Keypad 7 gives 4700h with Num Lock off, the same as Home, and 4737h with it on.
  const bool keypad_as_cursor = IsKeypadNumber(key) && !(mods & KMOD_NUM);
  if ((k->plain == 0 || keypad_as_cursor) && (function_key || cursor_key) && !(mods & KMOD_ALT))
    return static_cast<uint16_t>(k->scan << 8);
  // Modifiers, locks, F11 and F12 end here, as does any key pressed while either Alt is held.
  if (k->plain == 0 || (mods & KMOD_ALT)) return 0;
  if (keypad_as_cursor) return 0;
  const bool letter = k->plain >= 'a' && k->plain <= 'z';
  char c = k->plain;
  // Ctrl takes precedence over Shift and Caps Lock, so Ctrl+Shift+A is still 01h. Only letters
  // have a Ctrl form here: Ctrl+1 queues nothing.
  if (mods & KMOD_CTRL) {
    if (!letter) return 0;
    c = static_cast<char>(k->plain - 'a' + 1);  // Ctrl+A is 01h ... Ctrl+Z is 1Ah
  } else {
    bool shift = (mods & KMOD_SHIFT) != 0;
    // Caps Lock inverts Shift for letters only: with both active, A types 'a', while the 1 key
    // still types '1'.
    if (letter && (mods & KMOD_CAPS)) shift = !shift;
    if (shift) c = k->shifted;
  }
  // Shift+Tab ends here, since Tab's row has no shifted character.
  if (c == 0) return 0;
  // A plain A gives 1E61h: scan code 1Eh above 'a' (61h). The cast to uint8_t keeps a negative
  // char from sign-extending over the scan code.
  return static_cast<uint16_t>(static_cast<uint8_t>(c) | k->scan << 8);
}

}  // namespace desktop
