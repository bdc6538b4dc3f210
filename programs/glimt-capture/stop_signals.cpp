#include "programs/glimt-capture/stop_signals.h"

#include <signal.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

std::atomic<bool>* stop_flag = nullptr;
std::atomic<int> second_signal{0};

extern "C" void OnStopSignal(int signal) {
  if (!stop_flag || !stop_flag->exchange(true)) return;
  if (second_signal.exchange(signal) == 0) return;
  // A third: the user insists, and gets the signal's own end.
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigemptyset(&original.sa_mask);
  sigaction(signal, &original, nullptr);
  raise(signal);
}

}  // namespace

void CatchStopSignals(std::atomic<bool>& requested) {
  stop_flag = &requested;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);  // one handler at a time
  action.sa_flags = SA_RESTART;
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : kStopSignals) {
    sigaction(s, &action, nullptr);
    sigaddset(&stops, s);
  }
  // A tool started with these signals blocked would otherwise never hear them.
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  // Writes into a closed pipe fail with EPIPE instead, and the run finishes its files.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

int SecondStopSignal() { return second_signal.load(); }
