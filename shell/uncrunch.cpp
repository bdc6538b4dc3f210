/*
 * Decodes a stream of colour codes, row breaks, runs and plain characters into character and
 * attribute pairs, written straight into text memory for the menu.
 */
#include "shell/uncrunch.h"

#include "pc/pc.h"
#include "shell/menu_screen.h"

namespace {

constexpr int kRowBytes = 160;  // 80 cells of character and attribute

}  // namespace

void Uncrunch(const uint8_t* source, uint8_t* destination, std::size_t length) {
  uint8_t attribute = 0;
  uint8_t* line_start = destination;
  uint8_t* cell = destination;
  auto write = [&](uint8_t character) {
    cell[0] = character;
    cell[1] = attribute;
    cell += 2;
  };
  std::size_t i = 0;
  while (i < length) {
    const uint8_t b = source[i++];
    if (b <= 15) {
      attribute = static_cast<uint8_t>((attribute & 0xF0) | b);
    } else if (b <= 23) {
      // The mask keeps the foreground and bit 7: code 20 on attribute 0x0A gives 0x4A.
      attribute = static_cast<uint8_t>((attribute & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {
      // Counted from the row's start, not from cell, so a partly filled row still advances exactly
      // 160 bytes; the attribute carries over.
      line_start += kRowBytes;
      cell = line_start;
    } else if (b == 25) {
      if (i >= length) break;  // a count cut off by the end: nothing left to repeat
      // The stored count is one less than the run: 0 writes one space, 255 writes 256.
      for (int n = source[i++]; n >= 0; --n) write(' ');
    } else if (b == 26) {
      // Both the count and the character must remain.
      if (i + 1 >= length) break;
      const int count = source[i++];
      const uint8_t character = source[i++];
      for (int n = count; n >= 0; --n) write(character);
    } else if (b == 27) {
      attribute ^= 0x80;
    } else if (b >= 32) {
      write(b);
    }
    // 28..31 mean nothing to the format.
  }
}

void DrawMenuScreen() { Uncrunch(MenuScreen, pc::TextMemory(), kMenuScreenSize); }
