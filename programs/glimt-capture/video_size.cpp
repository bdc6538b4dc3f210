// Reading the --size option: a 4:3 picture size or the native one.
#include "programs/glimt-capture/size_text.h"
#include "programs/glimt-capture/video_writer.h"

bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& error) {
  if (text == "native") {
    size = {pc::kTextWidth, pc::kTextHeight, true};
    return true;
  }
  long width = 0, height = 0;
  if (!ReadWidthHeight(text, width, height)) {
    error = "--size takes WIDTHxHEIGHT or native, not '" + text + "'";
    return false;
  }
  if (width < 320 || width > 7680 || height < 240 || height > 5760) {
    error = "--size " + text + " is out of range: from 320x240 to 7680x5760";
    return false;
  }
  if (int64_t(width) * 3 != int64_t(height) * 4) {
    error = "--size " + text + " is not 4:3 (try 960x720, 1440x1080 or 2880x2160)";
    return false;
  }
  // Even sides for the half-size colour planes of H.264.
  if (width % 2 || height % 2) {
    error = "--size " + text + " needs even sides, from 320x240 to 7680x5760";
    return false;
  }
  size = {int(width), int(height), false};
  return true;
}
