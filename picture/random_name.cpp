// The random part of a new file's or folder's name, the same on every machine: letters and
// digits from the system's generator (std::random_device: getrandom on Linux, rand_s on
// Windows), or from the clock when the system has none to give.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

#include "picture/new_file.h"

namespace pc {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string RandomNameLetters() {
  uint32_t draws[kRandomNameLetters];
  try {
    std::random_device entropy;
    for (uint32_t& d : draws) d = entropy();
  } catch (const std::exception&) {
    // No entropy to be had: the time still makes a name another run is unlikely to hold.
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int i = 0; i < kRandomNameLetters; ++i) draws[i] = uint32_t(uint64_t(t) >> (8 * i));
  }
  std::string letters;
  for (uint32_t d : draws) letters += kLetters[d % (sizeof kLetters - 1)];
  return letters;
}

bool IsRandomNamePart(std::string_view letters) {
  if (letters.size() != std::size_t(kRandomNameLetters)) return false;
  for (char c : letters)
    if (c == 0 || !std::strchr(kLetters, c)) return false;
  return true;
}

}  // namespace pc
