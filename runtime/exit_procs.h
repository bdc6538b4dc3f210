// The exit chain and the run-time error path. Every end of the program, normal or not, runs
// the exit handlers (player shutdown, timer restore) in reverse order of installation.
#pragma once

#include <string>

using ExitProc = void (*)();

void AddExitProc(ExitProc proc);
// Runs and forgets every handler, the latest first.
void RunExitProcs();
// Ends the program with a run-time error: the report is written after the exit handlers have
// run, and its number is the exit code.
[[noreturn]] void RunTimeError(int code, const std::string& what);
// The pending run-time error report, empty when none ("Runtime error 5: ...").
std::string TakeRunTimeErrorReport();
