/*
 * Turns the option's text into a range-checked StillSize, then renders one composed picture at
 * that size as PNG. A native size skips scaling and is encoded directly; otherwise the picture is
 * scaled straight into a black frame.
 */
#include "programs/glimt-capture/still_picture.h"

#include <cstdio>
#include <vector>

#include "programs/glimt-capture/size_text.h"
#include "picture/png_file.h"
#include "picture/sharp_scale.h"

bool ParseStillSize(const std::string& text, StillSize& size, std::string& error) {
  if (text == "native") {
    size.native = true;
    return true;
  }
  long width = 0, height = 0;
  if (!ReadWidthHeight(text, width, height)) {
    error = "--still-size takes WIDTHxHEIGHT (16 to 7680 each) or native, not '" + text + "'";
    return false;
  }
  // Checked while still long, so the casts to int below cannot lose digits.
  if (width < 16 || height < 16 || width > 7680 || height > 7680) {
    error = "--still-size " + text + " is out of range: from 16x16 to 7680x7680";
    return false;
  }
  size = {int(width), int(height), false};
  return true;
}

bool EncodeStillPicture(const pc::Picture& picture, const StillSize& size,
                        std::vector<uint8_t>& png) {
  pc::ComposedPicture shown;
  pc::ComposePicture(picture, shown);
  if (size.native) return pc::EncodePicturePng(shown, png);
  // The largest 4:3 picture inside the frame, centred; the rest stays black.
  int width = size.width, height = width * 3 / 4;
  // At 1200x630, width 1200 gives height 900, too tall, so height becomes 630 and width 840.
  if (height > size.height) {
    height = size.height;
    width = height * 4 / 3;
  }
  std::vector<uint32_t> rgb;
  shown.ToRgb(rgb);
  std::vector<uint32_t> frame(std::size_t(size.width) * std::size_t(size.height), 0);
  // For 840x630 in 1200x630 this is column 180 of row 0; the scaler's stride is a whole frame row
  // in bytes, which keeps rows aligned.
  uint32_t* corner = frame.data() +
                     std::size_t((size.height - height) / 2) * std::size_t(size.width) +
                     std::size_t((size.width - width) / 2);
  pc::SharpScaler scaler;
  scaler.Scale(rgb.data(), shown.width, shown.height, reinterpret_cast<uint8_t*>(corner), width,
               height, std::ptrdiff_t(size.width) * 4);
  return pc::EncodePngRgb(size.width, size.height, frame.data(), png);
}
