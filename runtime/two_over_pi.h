// The bits of 2/pi that the sines and cosines reduce their arguments with.
#pragma once

#include <cstdint>

constexpr int kTwoOverPiWords = 264;
extern const uint64_t kTwoOverPiBits[kTwoOverPiWords];
