// A folder of the run's own for the files the program makes through DOS (its module file), so
// that captures started together in one working folder never meet. Made new under the
// temporary directory, and removed with what it holds when the run is over.
#pragma once

#include <string>

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes the folder; false with one line saying why.
  bool Make(std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
