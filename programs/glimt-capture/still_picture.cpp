#include "programs/glimt-capture/still_picture.h"

#include <cstdio>
#include <vector>

#include "programs/glimt-capture/output_file.h"
#include "picture/png_file.h"
#include "picture/sharp_scale.h"

bool ParseStillSize(const std::string& text, StillSize& size, std::string& error) {
  if (text == "native") {
    size.native = true;
    return true;
  }
  int width = 0, height = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 16 ||
      height < 16 || width > 7680 || height > 7680) {
    error = "--still-size takes WIDTHxHEIGHT (16 to 7680 each) or native, not '" + text + "'";
    return false;
  }
  size = {width, height, false};
  return true;
}

bool WriteStillPicture(const std::string& path, const pc::Picture& picture, const StillSize& size,
                       std::string& error) {
  pc::ComposedPicture shown;
  pc::ComposePicture(picture, shown);
  std::vector<uint8_t> png;
  if (size.native) {
    if (!pc::EncodePicturePng(shown, png)) {
      error = "cannot write " + path + ": the PNG encoder failed";
      return false;
    }
    return WriteWholeFile(path, png.data(), png.size(), error);
  }
  // The largest 4:3 picture inside the frame, centred; the rest stays black.
  int width = size.width, height = width * 3 / 4;
  if (height > size.height) {
    height = size.height;
    width = height * 4 / 3;
  }
  std::vector<uint32_t> rgb;
  shown.ToRgb(rgb);
  std::vector<uint32_t> frame(std::size_t(size.width) * std::size_t(size.height), 0);
  uint32_t* corner = frame.data() + std::size_t((size.height - height) / 2) * std::size_t(size.width) +
                     std::size_t((size.width - width) / 2);
  pc::SharpScaler scaler;
  scaler.Scale(rgb.data(), shown.width, shown.height, reinterpret_cast<uint8_t*>(corner), width,
               height, std::ptrdiff_t(size.width) * 4);
  if (!pc::EncodePngRgb(size.width, size.height, frame.data(), png)) {
    error = "cannot write " + path + ": the PNG encoder failed";
    return false;
  }
  return WriteWholeFile(path, png.data(), png.size(), error);
}
