#include "runtime/random.h"

#include "pc/pc.h"

uint32_t RandSeed = 0;

namespace {
void Step() { RandSeed = RandSeed * 134775813u + 1u; }  // wraps at 2^32 on purpose
}  // namespace

void Randomize() { RandSeed = pc::ReadBiosTicks(); }

uint16_t Random(uint16_t range) {
  Step();
  // The high half of seed x range: uniform over 0..range-1 without a division.
  return uint16_t((uint64_t(RandSeed) * range) >> 32);
}

double RandomReal() {
  Step();
  return double(RandSeed) / 4294967296.0;
}
