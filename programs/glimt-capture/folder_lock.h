// A lock on a folder held for a whole run, so that two captures never write into the same
// frames folder at once. The lock goes with the process: a killed run leaves none behind.
#pragma once

#include <string>

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on the folder `dir` (given as `option`) without waiting; false with one
  // line saying why, another run's lock included.
  bool Take(const std::string& option, const std::string& dir, std::string& error);

 private:
#ifdef _WIN32
  void* mutex_ = nullptr;  // a named mutex for the folder's identity (folder_lock_windows.cpp)
#else
  int fd_ = -1;
#endif
};
