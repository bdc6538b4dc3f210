// Ctrl+C and SIGTERM for the capture tool: the first one asks the run to stop (the capture
// machine then holds Esc, so the program shuts down as it does on the desktop and every output
// is closed whole); a second one ends the process at once, as the signal would by default.
#pragma once

#include <atomic>

// Installs the handlers and unblocks both signals; `requested` is set when one arrives.
void CatchStopSignals(std::atomic<bool>& requested);
