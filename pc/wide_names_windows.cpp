/*
 * Converts names between UTF-8 and UTF-16, translates Windows error codes to errno values and
 * builds a UTF-8 argument list. The argument list is made with the same conversion that file names
 * go through.
 */
#include "pc/wide_names.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cerrno>

namespace pc {

std::wstring WideFromUtf8(std::string_view utf8) {
  // The API reports a zero length as an error, so empty text never reaches it.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // This first call only measures. The length is passed explicitly, so no terminator is counted:
  // the two bytes C3 A9 give a count of 1.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

int ErrnoFromWindows(unsigned long windows_error) {
  // CreateNewFile on Windows draws another name only on EEXIST, so codes moved into or out of that
  // group change its retries.
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    default: return EIO;
  }
}

}  // namespace pc

namespace pc {

Utf8Arguments::Utf8Arguments() {
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  }
  // Pointers are taken only after the last push_back, since growing the vector can move the
  // strings and their characters.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

}  // namespace pc
