// glimt: the intro on the desktop machine. Ctrl+C, SIGTERM and SIGHUP (the terminal closed)
// end the show as Esc does, so the timer, the sound and the terminal are put back and the
// program still exits with 0. A closed pipe on standard output is a failed write, which the
// desktop machine takes as a stop too, never the end of the process. The last text screen
// then stays in the window until a key or a click (the end screen).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}
#endif

// --no-end-screen, wherever it stands, is the desktop's own and taken out of the parameters the
// program sees; GLIMT_END_SCREEN=0 says the same. /R keeps the end screen: it changes how the
// show is paced, not how it ends.
bool TakeEndScreenChoice(std::vector<std::string>& arguments) {
  const auto taken = std::remove(arguments.begin(), arguments.end(), "--no-end-screen");
  const bool refused = taken != arguments.end();
  arguments.erase(taken, arguments.end());
  const char* variable = std::getenv("GLIMT_END_SCREEN");
  return !refused && !(variable && std::string(variable) == "0");
}

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool end_screen = TakeEndScreenChoice(arguments);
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
  if (end_screen) backend.ShowEndScreen();
  pc::InstallBackend(nullptr);
  return code;
}
