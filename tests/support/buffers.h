// Buffers for the routine tests: seeded random bytes (the same on every run and machine) and
// a comparison that names the first differing offset instead of printing whole buffers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/seeded_random.h"

namespace testing_support {

// `size` bytes from the seeded generator (the top byte of each number); `seed` is not 0.
inline std::vector<uint8_t> RandomBytes(std::size_t size, uint32_t seed) {
  SeededRandom rng{seed};
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(rng.Next() >> 24);
  return bytes;
}

// Offset of the first byte where two buffers differ, -1 if none.
inline int FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return static_cast<int>(std::min(a.size(), b.size()));
  auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin());
  return ia == a.end() ? -1 : static_cast<int>(ia - a.begin());
}

}  // namespace testing_support
