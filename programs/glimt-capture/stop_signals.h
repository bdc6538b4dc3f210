// Signals for the capture tool. The first stop signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT and the
// other signals that would end it) asks the run to stop: the capture machine then holds Esc, so
// the program shuts down as it does on the desktop. A second one ends the program at once;
// either way every output is finished whole. Only a third ends the process as the signal would.
// A closed pipe or a file grown past its limit is a failed write, not the end of the tool.
#pragma once

#include <atomic>

// Installs the handlers and unblocks the signals; `requested` is set when the first arrives.
void CatchStopSignals(std::atomic<bool>& requested);
// The second stop signal that came, or 0.
int SecondStopSignal();
