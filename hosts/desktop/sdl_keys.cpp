// SDL's scan codes are the keys' USB HID usages, the identity the shared PC key table is keyed by.
#include "hosts/desktop/sdl_keys.h"

#include "pc/keyboard_table.h"

namespace desktop {

static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_PAUSE == pc::kUsagePause &&
              SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_RGUI == 0xE7);

uint8_t ScanCodeOf(SDL_Scancode key) {
  return key >= 0 ? pc::ScanCodeOfUsage(static_cast<uint16_t>(key)) : 0;
}

uint16_t BiosKeyOf(SDL_Scancode key, uint16_t mods) {
  if (key < 0) return 0;
  pc::KeyModifiers held;
  held.shift = (mods & KMOD_SHIFT) != 0;
  held.ctrl = (mods & KMOD_CTRL) != 0;
  held.alt = (mods & KMOD_ALT) != 0;
  held.caps_lock = (mods & KMOD_CAPS) != 0;
  held.num_lock = (mods & KMOD_NUM) != 0;
  return pc::BiosKeyOfUsage(static_cast<uint16_t>(key), held);
}

}  // namespace desktop
