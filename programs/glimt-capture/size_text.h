// Reading a picture size as the options write it, WIDTHxHEIGHT, for --size and --still-size.
#pragma once

#include <string>

// Digits only on each side, each read in full: a side too large for a long reads as LONG_MAX,
// out of any range, never taken modulo 2^32. False when the text is not of that form.
bool ReadWidthHeight(const std::string& text, long& width, long& height);
