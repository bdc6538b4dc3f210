/*
 * Creates a file under a random name not yet taken, giving up after 100 draws.
 */
#include "picture/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pc {
namespace {

constexpr int kAttempts = 100;

}  // namespace

int CreateNewFile(const std::string& stem, const std::string& suffix, std::string& created) {
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    created = stem + RandomNameLetters() + suffix;
    fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                0666);
    // Only a taken name is worth another draw; other errors end the loop with errno set.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) created.clear();
  return fd;
}

}  // namespace pc
