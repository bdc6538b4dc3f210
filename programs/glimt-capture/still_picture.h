// --still: one refresh of a run as a PNG picture for a web page's preview or poster. At a
// WxH size the screen is sharply scaled to the largest 4:3 picture that fits and letterboxed in
// black; `native` writes the refresh as --frames does (320x200 indexed or 720x400).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/compose.h"

struct StillSize {
  int width = 1200, height = 630;  // the size link previews ask for
  bool native = false;
};

// Reads "WxH" (each side 16 to 7680) or "native"; false with a one-line reason.
bool ParseStillSize(const std::string& text, StillSize& size, std::string& error);

// `picture` at `size` as the bytes of a PNG file; false when the encoder failed.
bool EncodeStillPicture(const pc::Picture& picture, const StillSize& size,
                        std::vector<uint8_t>& png);
