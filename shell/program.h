// The program's entry: runs the whole intro on the emulated PC that is installed and returns
// its exit code, after the exit handlers (player shutdown, timer restore) have run.
#pragma once

#include <string>
#include <vector>

// `arguments` are the command-line parameters after the program name; the show begins at
// scene `first_scene` (a capture may start later than 1).
int RunProgram(const std::vector<std::string>& arguments, int first_scene = 1);
