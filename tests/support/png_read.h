// Reading a PNG the programs wrote back, for the tests that compare pictures: as RGB pixels,
// or as it is stored (rows, palette, pixel shape).
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The PNG at `path` as 0x00RRGGBB pixels (the alpha dropped); false when it cannot be read.
inline bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width,
                    int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  width = int(image.width);
  height = int(image.height);
  pixels.resize(std::size_t(width) * height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return true;
}

namespace testing_support {

// A PNG as it is stored: size, colour type, pixel shape (pHYs), the rows and the palette.
struct PngFile {
  int width = 0, height = 0, colour_type = -1;
  png_uint_32 aspect_x = 0, aspect_y = 0;
  std::vector<uint8_t> rows;  // indices, or RGB triples
  std::array<std::array<uint8_t, 3>, 256> palette{};
};

inline std::optional<PngFile> ReadPngFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngFile result;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.colour_type = png_get_color_type(png, info);
    int unit = 0;
    png_get_pHYs(png, info, &result.aspect_x, &result.aspect_y, &unit);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
      for (int i = 0; i < count && i < 256; ++i)
        result.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    result.rows.resize(row_bytes * result.height);
    for (int y = 0; y < result.height; ++y)
      png_read_row(png, result.rows.data() + row_bytes * y, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return result;
}

}  // namespace testing_support
