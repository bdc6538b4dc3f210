/*
 * The lock is a flock on the folder's own descriptor, so fd_ stays open for as long as the lock is
 * to be held.
 */
#include "programs/glimt-capture/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::Take(const std::string& option, const std::string& dir, std::string& error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = option + ": cannot open " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int reason = errno;
    ::close(fd);
    error = reason == EWOULDBLOCK
                ? option + " " + dir + " is being written by another capture: give another folder"
                : option + ": cannot lock " + dir + ": " + std::strerror(reason);
    return false;
  }
  // An earlier lock is let go only once the new one is held, so a failed Take leaves it in place.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}
