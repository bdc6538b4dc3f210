// The golden trace of a whole run on the capture machine: one line a refresh (the refresh, the
// scene, the song position, a hash of the picture as shown and one of the DAC) and one line a
// second of sound, as text in tests/golden/. Taken, written, read and compared here, for the
// golden trace test and for the trace program that other machines (aarch64, WebAssembly) run.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Trace {
  std::vector<std::string> refreshes;  // "refresh scene order row picture dac"
  std::vector<std::string> seconds;    // "second refresh sound": the refresh it starts in
};

// Runs the whole program in a fresh temporary current directory, the menu answered with
// `sound` ("none", "auto" or "manual"), and traces it.
Trace CaptureTrace(const std::string& sound);

// The trace as a golden trace file holds it, under the title line `title`.
std::string TraceText(const Trace& trace, const std::string& title);

// Reads a golden trace file; false when it cannot be opened.
bool ReadTrace(const std::string& path, Trace& trace);

// Compares `actual` with `golden` (a run with the menu answered `sound`): what differs first,
// where in the show and where to look, or an empty string when every line is equal.
std::string CompareTraces(const Trace& golden, const Trace& actual, const std::string& sound);

}  // namespace testing_support
