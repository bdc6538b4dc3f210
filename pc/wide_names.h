// Windows only: the program keeps every file name as UTF-8, and the wide-character API takes
// them as UTF-16, so that a name in any language reaches the file system as it was given.
#pragma once

#include <string>
#include <string_view>

namespace pc {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace pc
