// PNG files of pictures: the capture machine's frames and the picture tools' sheets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// 8-bit indexed PNG; `palette` holds 8-bit RGB. Returns false (errno-style message in `error`)
// when the file cannot be written.
bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<std::array<uint8_t, 3>, 256>& palette, std::string* error = nullptr);
// 8-bit RGB PNG from 0x00RRGGBB pixels.
bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels,
                 std::string* error = nullptr);

}  // namespace pc
