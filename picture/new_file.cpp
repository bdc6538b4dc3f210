#include "picture/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace pc {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 100;

std::string RandomLetters() {
  unsigned char bytes[kRandomNameLetters];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // No entropy to be had: the time still makes a name another run is unlikely to hold.
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int i = 0; i < kRandomNameLetters; ++i) bytes[i] = uint8_t(t >> (8 * i));
  }
  std::string letters;
  for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

}  // namespace

int CreateNewFile(const std::string& stem, const std::string& suffix, std::string& created) {
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    created = stem + RandomLetters() + suffix;
    fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) created.clear();
  return fd;
}

bool IsRandomNamePart(std::string_view letters) {
  if (letters.size() != std::size_t(kRandomNameLetters)) return false;
  for (char c : letters)
    if (c == 0 || !std::strchr(kLetters, c)) return false;
  return true;
}

}  // namespace pc
