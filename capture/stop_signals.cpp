#include "capture/stop_signals.h"

#include <signal.h>

namespace {

std::atomic<bool>* stop_flag = nullptr;

extern "C" void OnStopSignal(int) {
  if (stop_flag) stop_flag->store(true);
}

}  // namespace

void CatchStopSignals(std::atomic<bool>& requested) {
  stop_flag = &requested;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The handler serves once: a second signal finds the default action again.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A tool started with these signals blocked would otherwise never hear them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}
