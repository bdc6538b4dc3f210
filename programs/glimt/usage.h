// glimt's own --help and --version: the native program's pages, printed on standard output
// before any window or sound is touched. The DOS help switches stay the program's business.
#pragma once

namespace desktop {

// The usage page: switches, keys, environment, the screenshot folder, exit codes.
void PrintUsage();
// "glimt 1.0.0".
void PrintVersion();

}  // namespace desktop
