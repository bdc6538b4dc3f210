/*
 * Keeps the exit handlers as a stack and holds one run-time error report until it is taken.
 */
#include "runtime/exit_procs.h"

#include <vector>

#include "pc/pc.h"

namespace {
// Built on first use, so handlers can be added even during static initialization.
std::vector<ExitProc>& Chain() {
  static std::vector<ExitProc> chain;
  return chain;
}
std::string run_time_error_report;
}  // namespace

void AddExitProc(ExitProc proc) { Chain().push_back(proc); }

void RunExitProcs() {
  auto& chain = Chain();
  while (!chain.empty()) {
    ExitProc proc = chain.back();
    // Popped before the call, so a handler that itself ends the program is not run twice.
    chain.pop_back();
    proc();
  }
}

void RunTimeError(int code, const std::string& what) {
  run_time_error_report = "Runtime error " + std::to_string(code) + ": " + what;
  pc::EndProgram(code);
}

std::string TakeRunTimeErrorReport() {
  std::string report = std::move(run_time_error_report);
  // A moved-from string's content is unspecified; clearing makes a second take empty.
  run_time_error_report.clear();
  return report;
}
