// The two built-in bitmap fonts: SmallFont (56 cells of 6x6) for scrollers and captions and
// BigFont (52 cells of 11x12) for the poem lines, one byte per pixel, 0 transparent, 1 ink.
// Cells: 0..31 the Cyrillic capitals А..Я without Ё, 32..40 digits 1..9, 41 digit 0, then
// punctuation. Drawing them is gfx/text.h's job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kSmallCellWidth = 6;
constexpr int kSmallCellHeight = 6;
constexpr int kSmallCellCount = 56;
constexpr int kBigCellWidth = 11;
constexpr int kBigCellHeight = 12;
constexpr int kBigCellCount = 52;

using SmallFontTable = std::array<uint8_t, kSmallCellCount * kSmallCellWidth * kSmallCellHeight>;
using BigFontTable = std::array<uint8_t, kBigCellCount * kBigCellWidth * kBigCellHeight>;

// Cells of the small font, cell n at byte n * 36, row-major.
extern const SmallFontTable SmallFont;
// Cells of the big font, cell n at byte n * 132, row-major.
extern const BigFontTable BigFont;

// Turns glyph art into cell bytes at compile time. The art is a list of text lines, `Height`
// lines per band of cells; each line holds `PerBand` cells of `Width` characters ('X' ink,
// '.' transparent) separated by one space. Cells are numbered left to right, band by band.
template <int Width, int Height, int Count, int PerBand, std::size_t Lines>
consteval std::array<uint8_t, Width * Height * Count> CellsFromArt(
    const char* const (&art)[Lines]) {
  static_assert(Lines == (Count + PerBand - 1) / PerBand * Height, "art has a line per cell row");
  std::array<uint8_t, Width * Height * Count> cells{};
  for (int cell = 0; cell < Count; ++cell) {
    const int band = cell / PerBand, slot = cell % PerBand;
    for (int row = 0; row < Height; ++row) {
      const char* line = art[band * Height + row];
      for (int column = 0; column < Width; ++column) {
        const char c = line[slot * (Width + 1) + column];
        if (c != 'X' && c != '.') throw "glyph art holds only 'X' and '.' in its cells";
        cells[(cell * Height + row) * Width + column] = c == 'X' ? 1 : 0;
      }
    }
  }
  return cells;
}
