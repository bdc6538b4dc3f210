// Reading the --size option: a 4:3 picture size or the native one.
#include <cctype>
#include <cstdlib>

#include "programs/glimt-capture/video_writer.h"

bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& error) {
  if (text == "native") {
    size = {pc::kTextWidth, pc::kTextHeight, true};
    return true;
  }
  // Digits only, each side read in full: a number too large for an int is out of range, never
  // taken modulo 2^32.
  long width = 0, height = 0;
  const char* p = text.c_str();
  auto side = [&p](long& value) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    p = end;
    return true;  // too large for a long reads as LONG_MAX: out of range below
  };
  if (!side(width) || *p++ != 'x' || !side(height) || *p != '\0') {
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
