// Windows: the new file is created through the wide-character API (the names are UTF-8) with
// CREATE_NEW, which never opens what is there, and as a reparse point itself, so a link planted
// under the name is not followed. The handle becomes a C library descriptor, not inherited.
#include "picture/new_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "pc/wide_names.h"

namespace pc {
namespace {

constexpr int kAttempts = 100;

}  // namespace

int CreateNewFile(const std::string& stem, const std::string& suffix, std::string& created) {
  int fd = -1;
  int reason = EEXIST;
  for (int attempt = 0; attempt < kAttempts && fd < 0 && reason == EEXIST; ++attempt) {
    created = stem + RandomNameLetters() + suffix;
    const HANDLE file =
        CreateFileW(WideFromUtf8(created).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                    nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      reason = ErrnoFromWindows(GetLastError());
      continue;
    }
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
      CloseHandle(file);
      DeleteFileW(WideFromUtf8(created).c_str());
      reason = EMFILE;
    }
  }
  if (fd < 0) {
    created.clear();
    errno = reason;
  }
  return fd;
}

}  // namespace pc
