// Draws every cell of both bitmap fonts, enlarged, into a PNG for looking the glyphs over:
// the small font on top, eight cells a row, the big font below it, six cells a row.
// Usage: font_sheet <out.png> [scale]
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/fonts.h"

namespace {

constexpr int kGap = 3;  // unscaled pixels between cells

struct Sheet {
  int width, height;
  std::vector<unsigned char> rgb;
  void Fill(int x, int y, int w, int h, unsigned char value) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        for (int k = 0; k < 3; ++k) rgb[(static_cast<size_t>(j) * width + i) * 3 + k] = value;
  }
};

// Lays out `count` cells of a font from row `top` (unscaled) and returns the row below them.
int DrawFont(Sheet* sheet, const uint8_t* font, int w, int h, int count, int perRow, int top,
             int scale) {
  for (int cell = 0; cell < count; ++cell) {
    const int cx = kGap + (cell % perRow) * (w + kGap), cy = top + (cell / perRow) * (h + kGap);
    sheet->Fill(cx * scale, cy * scale, w * scale, h * scale, 48);  // the cell's extent
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (font[(cell * h + j) * w + i] != 0)
          sheet->Fill((cx + i) * scale, (cy + j) * scale, scale, scale, 240);
  }
  return top + (count + perRow - 1) / perRow * (h + kGap);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.png> [scale]\n", argv[0]);
    return 2;
  }
  const int scale = argc > 2 ? std::atoi(argv[2]) : 4;
  if (scale < 1 || scale > 32) {
    std::fprintf(stderr, "scale must be 1..32\n");
    return 2;
  }
  const int columns = kGap + 6 * (kBigCellWidth + kGap);
  const int rows = kGap + 7 * (kSmallCellHeight + kGap) + kGap + 9 * (kBigCellHeight + kGap);
  Sheet sheet{columns * scale, rows * scale, {}};
  sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);
  int top = DrawFont(&sheet, SmallFont.data(), kSmallCellWidth, kSmallCellHeight, kSmallCellCount,
                     8, kGap, scale);
  DrawFont(&sheet, BigFont.data(), kBigCellWidth, kBigCellHeight, kBigCellCount, 6, top + kGap,
           scale);

  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    std::fclose(file);
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, sheet.width, sheet.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < sheet.height; ++y)
    png_write_row(png, &sheet.rgb[static_cast<size_t>(y) * sheet.width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return 0;
}
