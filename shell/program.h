// The program's entry: runs the whole intro on the emulated PC that is installed and returns
// its exit code, after the exit handlers (player shutdown, timer restore) have run.
#pragma once

#include <string>
#include <vector>

// `arguments` are the command-line parameters after the program name.
int RunProgram(const std::vector<std::string>& arguments);
