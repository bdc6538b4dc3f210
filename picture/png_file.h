// PNG files of pictures: a refresh as the capture's frames and the desktop's screenshots write
// it, and the plain indexed and RGB files of the picture tools' sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct ComposedPicture;

// A refresh's picture as shown (ComposePicture), as a PNG with the 4:3 shape of the screen
// stored as its pixel aspect: indexed with its palette, or RGB; 320x200 or 720x400. The
// capture's frames and the desktop's screenshots are both written by this.
bool WritePicturePng(const std::string& path, const ComposedPicture& shown,
                     std::string* error = nullptr);
// The same file's bytes in memory, for a caller that writes them itself.
bool EncodePicturePng(const ComposedPicture& shown, std::vector<uint8_t>& png);

// 8-bit indexed PNG; `palette` holds 8-bit RGB. Returns false (errno-style message in `error`)
// when the file cannot be written.
bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<std::array<uint8_t, 3>, 256>& palette,
                     std::string* error = nullptr);
// 8-bit RGB PNG from 0x00RRGGBB pixels.
bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels,
                 std::string* error = nullptr);
// The same file's bytes in memory.
bool EncodePngRgb(int width, int height, const uint32_t* pixels, std::vector<uint8_t>& png);
// 8-bit RGBA PNG from 0xAARRGGBB pixels (straight alpha), for icons.
bool WritePngRgba(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string* error = nullptr);

}  // namespace pc
