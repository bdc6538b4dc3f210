// Windows only: the program keeps every file name as UTF-8, and the wide-character API takes
// them as UTF-16, so that a name in any language reaches the file system as it was given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The C library's error number for a Windows error code (GetLastError's DWORD), so that every
// message about a file reads alike.
int ErrnoFromWindows(unsigned long windows_error);

}  // namespace pc

namespace pc {

// The program's command line as UTF-8, from the wide one: main's own arguments are in the
// local code page, which loses the letters it has not got.
class Utf8Arguments {
 public:
  Utf8Arguments();
  int argc() const { return static_cast<int>(arguments_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

}  // namespace pc
