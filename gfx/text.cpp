// Bitmap text. The blitters do not clip: destination offsets are 16-bit and wrap inside the
// buffer's 65536 bytes, as every drawing routine here addresses its buffer.
#include "gfx/text.h"

#include <array>

#include "gfx/fonts.h"

namespace {

constexpr std::array<int8_t, 256> kSmallCells = [] {
  std::array<int8_t, 256> cells{};
  cells.fill(-1);
  for (int c = '1'; c <= '9'; ++c) cells[c] = static_cast<int8_t>(c - 17);
  cells['0'] = 41;
  for (int c = 128; c <= 159; ++c) cells[c] = static_cast<int8_t>(c - 128);
  const char punctuation[] = "!?.,\\@_-=";
  for (int i = 0; punctuation[i] != 0; ++i)
    cells[static_cast<unsigned char>(punctuation[i])] = static_cast<int8_t>(42 + i);
  return cells;
}();

// Walks the w x h cell at cell * w * h of `font`, handing each row's destination, its ink bytes
// and the width to `row`. A row that would run past offset 65535 is split where the 16-bit offset
// wraps. A cell that does not lie wholly inside the font draws nothing rather than reading past
// the table.
template <std::size_t Size, typename Row>
inline void WalkCell(const std::array<uint8_t, Size>& font, int16_t x, int16_t y, int16_t cell,
                     int16_t w, int16_t h, uint8_t* buffer, Row row) {
  if (w <= 0 || h <= 0 || cell < 0) return;
  const long first = static_cast<long>(cell) * w * h;
  if (first + static_cast<long>(w) * h > static_cast<long>(Size)) return;
  const uint8_t* ink = font.data() + first;
  auto rowOffset = static_cast<uint16_t>(y * kScreenWidth + x);
  for (int j = 0; j < h; ++j, ink += w) {
    const int beforeWrap = kBufferStorage - rowOffset;
    if (w <= beforeWrap) {
      row(buffer + rowOffset, ink, w);
    } else {
      row(buffer + rowOffset, ink, beforeWrap);
      row(buffer, ink + beforeWrap, w - beforeWrap);
    }
    rowOffset = static_cast<uint16_t>(rowOffset + kScreenWidth);  // wraps at 65536
  }
}

}  // namespace

int SmallFontCell(unsigned char c) { return kSmallCells[c]; }

void DrawSmallGlyph(int16_t x, int16_t y, int16_t cell, int16_t w, int16_t h, int16_t colour,
                    VirtualScreen buffer) {
  const auto offset = static_cast<uint8_t>(colour);
  WalkCell(SmallFont, x, y, cell, w, h, buffer, [offset](uint8_t* out, const uint8_t* ink, int n) {
    auto draw = [&](int count) {
      for (int i = 0; i < count; ++i)
        out[i] = ink[i] != 0 ? static_cast<uint8_t>(ink[i] + offset) : out[i];
    };
    // The callers' 6-wide rows get a loop the compiler unrolls; any other width the plain one.
    n == kSmallCellWidth ? draw(kSmallCellWidth) : draw(n);
  });
}

void AddBigGlyph(int16_t x, int16_t y, int16_t cell, int16_t w, int16_t h, int16_t colour,
                 VirtualScreen buffer) {
  const auto offset = static_cast<uint8_t>(colour);
  WalkCell(BigFont, x, y, cell, w, h, buffer, [offset](uint8_t* out, const uint8_t* ink, int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t mask = ink[i] != 0 ? 0xFF : 0;
      out[i] = static_cast<uint8_t>(out[i] + ((ink[i] + offset) & mask));
    }
  });
}

void DrawText(std::string_view text, int16_t x, int16_t y, int16_t colour, VirtualScreen buffer) {
  int X = x;
  for (char ch : text) {
    X += 6;
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') continue;
    // A character without a cell is skipped: it draws nothing and only advances.
    const int cell = SmallFontCell(c);
    if (cell < 0) continue;
    if (X > 0 && X < 313)
      DrawSmallGlyph(static_cast<int16_t>(X), y, static_cast<int16_t>(cell), 6, 6, colour, buffer);
  }
}
