// Stops for the capture tool on Windows: Ctrl+C, Ctrl+Break and the console window closing
// come to a handler on a thread of their own. The first asks the run to stop (the capture
// machine holds Esc), a second ends the program at once with every output finished; a third
// ends the process as Windows would.
#include "programs/glimt-capture/stop_signals.h"

#include <windows.h>

#include <csignal>

namespace {

std::atomic<bool>* stop_flag = nullptr;
std::atomic<int> second_signal{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!stop_flag || !stop_flag->exchange(true)) return TRUE;
  if (second_signal.exchange(event == CTRL_C_EVENT ? SIGINT : SIGTERM) == 0) return TRUE;
  return FALSE;  // the next handler is Windows' own, which ends the process
}

}  // namespace

void CatchStopSignals(std::atomic<bool>& requested) {
  stop_flag = &requested;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int SecondStopSignal() { return second_signal.load(); }
