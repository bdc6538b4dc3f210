// The program shell: command line, environment check, sound menu, the module file, player
// start-up, the fast timer, the scene sequence and the shutdown to the credits line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The line printed at the very end, 50 characters.
extern const char kCreditsLine[];

// The main sequence, from the command line to the credits line (ends through pc::EndProgram).
// The show begins at scene `first_scene` (1 normally; a capture may start later).
void RunShell(const std::vector<std::string>& arguments, int first_scene = 1);
