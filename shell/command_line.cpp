/*
 * Both tests search a fixed list of accepted spellings, so a new spelling needs an entry and a
 * larger array size; an empty parameter matches neither list.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <array>

bool IsRetraceSwitch(std::string_view parameter) {
  static constexpr std::array<std::string_view, 6> kSwitches = {"R", "/R", "r", "/r", "-r", "-R"};
  return std::find(kSwitches.begin(), kSwitches.end(), parameter) != kSwitches.end();
}

bool IsHelpSwitch(std::string_view parameter) {
  static constexpr std::array<std::string_view, 6> kSwitches = {"?", "/?", "-?", "/h", "-h", "-H"};
  return std::find(kSwitches.begin(), kSwitches.end(), parameter) != kSwitches.end();
}
