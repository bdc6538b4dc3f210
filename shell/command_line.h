// The command line: only the first parameter counts, compared whole and case-sensitively.
#pragma once

#include <string_view>

bool IsRetraceSwitch(std::string_view parameter);  // "R", "/R", "r", "/r", "-r", "-R"
bool IsHelpSwitch(std::string_view parameter);     // "?", "/?", "-?", "/h", "-h", "-H"
