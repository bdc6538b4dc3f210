// A small seeded generator (xorshift32) for the randomised tests and benchmark workloads:
// the same numbers on every run and every machine, unlike the std:: distributions.
#pragma once

#include <cstdint>

struct SeededRandom {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // A whole number in lo..hi, both included.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % uint32_t(hi - lo + 1)); }
};
