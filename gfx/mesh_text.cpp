#include "gfx/mesh_text.h"

void PlotTexel(int16_t column, int16_t row, uint8_t value, TextureMap texture) {
  // The offset is a 16-bit sum: a column past 255 spills into the next row, row 256 is row 0.
  texture[static_cast<uint16_t>(row * 256 + column)] = value;
}

void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, TextureMap texture) {
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) {
      PlotTexel(static_cast<int16_t>(column), static_cast<int16_t>(row), colour, texture);
    }
  }
}
