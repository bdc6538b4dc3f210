/*
 * Makes a uniquely named directory with mkdtemp and ties it to the object's lifetime: the
 * destructor deletes the tree only once Make has succeeded.
 */
#include "programs/glimt-capture/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool PrivateFolder::Make(std::string& error) {
  std::error_code failed;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(failed);
  std::string pattern =
      ((failed ? std::filesystem::path("/tmp") : temp) / "glimt-capture-XXXXXX").string();
  // mkdtemp writes its chosen letters over the six X's in place, so the same string then names the
  // folder.
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a folder for the run in " + pattern.substr(0, pattern.rfind('/')) + ": " +
            std::strerror(errno);
    return false;
  }
  path_ = pattern;
  return true;
}
