// glimt: the intro on the desktop machine. Ctrl+C and SIGTERM end the show as Esc does, so
// the timer, the sound and the terminal are put back and the program still exits with 0.
#include <csignal>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#endif
#include <string>
#include <vector>

#include "pc/backend.h"
#include "hosts/desktop/desktop_backend.h"
#include "programs/glimt/usage.h"
#include "pc/standard_streams.h"
#include "shell/program.h"

namespace {

#ifdef _WIN32
// Ctrl+C, Ctrl+Break and closing the console the program was started from.
BOOL WINAPI OnConsoleEvent(DWORD) {
  desktop::DesktopBackend::RequestStop();
  return TRUE;
}

void CatchStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
#else
extern "C" void OnStopSignal(int) { desktop::DesktopBackend::RequestStop(); }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardStreams();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The native program's own pages, as the first parameter like every switch; nothing starts.
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "--version")) {
    arguments[0] == "--help" ? desktop::PrintUsage() : desktop::PrintVersion();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::perror("glimt: standard output");
    return 1;
  }
  desktop::DesktopBackend backend;
  pc::InstallBackend(&backend);
  CatchStopSignals();
  const int code = RunProgram(arguments);
  pc::InstallBackend(nullptr);
  return code;
}
