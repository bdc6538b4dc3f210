// glimt: the intro on the desktop machine. Ctrl+C, SIGTERM and SIGHUP (the terminal closed)
// end the show as Esc does, so the timer, the sound and the terminal are put back and the
// program still exits with 0. A closed pipe on standard output is a failed write, which the
// desktop machine takes as a stop too, never the end of the process.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "hosts/desktop/desktop_backend.h"
#include "programs/glimt/usage.h"
#include "pc/standard_streams.h"
#include "shell/program.h"

namespace {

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
