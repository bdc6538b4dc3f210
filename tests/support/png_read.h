// Reading a PNG the tools wrote back, for the tests that compare pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// The PNG at `path` as 0x00RRGGBB pixels (the alpha dropped); false when it cannot be read.
inline bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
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
