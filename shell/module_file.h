// The built-in song as a file: written to the current directory for the player to load and
// deleted again; and the report that turns a player error code into a message and a halt.
#pragma once

#include <cstdint>
#include <string>

extern std::string ModuleFileName;  // "kordel.s3m"

// Creates or truncates the module file and writes ModuleImage into it; the first failing
// step ends the program with a run-time I/O error whose number is the exit code.
void WriteModuleFile();
// Clears the file's attributes and deletes it; flag := 1 on a failure (reported), else 0.
void RemoveModuleFile(const std::string& name, uint8_t& failed);
// The message for a player error code, the halt line, and the end (exit code 0).
[[noreturn]] void ReportPlayerError(int16_t code);
// The message part alone (for the report and its tests).
std::string PlayerErrorMessage(int16_t code);
