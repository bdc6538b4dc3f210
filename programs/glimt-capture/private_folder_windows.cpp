// The run's own folder on Windows: made new under the user's temporary folder with a random
// name, through the wide-character API (the user's name may hold any letters).
#include "programs/glimt-capture/private_folder.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/wide_names.h"
#include "picture/new_file.h"

namespace {

constexpr int kAttempts = 100;

}  // namespace

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(pc::WideFromUtf8(path_), ignored);
}

bool PrivateFolder::Make(std::string& error) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::string parent =
      length > 0 && length <= MAX_PATH ? pc::Utf8FromWide(std::wstring_view(temp, length)) : ".\\";
  DWORD reason = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kAttempts && reason == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::string path = parent + "glimt-capture-" + pc::RandomNameLetters();
    if (CreateDirectoryW(pc::WideFromUtf8(path).c_str(), nullptr)) {
      path_ = path;
      return true;
    }
    reason = GetLastError();
  }
  error = "cannot make a folder for the run in " + parent + ": " +
          std::strerror(pc::ErrnoFromWindows(reason));
  return false;
}
