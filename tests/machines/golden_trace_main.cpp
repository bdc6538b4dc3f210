// golden_trace: the golden trace of a whole run on the capture machine, for the machines the
// test runner does not run on by itself (aarch64 under qemu, WebAssembly under Node.js).
//   golden_trace SOUND                 prints the trace of a run with the menu answered SOUND
//   golden_trace SOUND GOLDEN_FILE     compares it with GOLDEN_FILE line by line
// SOUND is none, auto or manual. Exit code 0 when every line is equal, 1 when one differs
// (the first difference on standard error), 2 for a bad command line or an unreadable file.
#include <cstdio>
#include <string>

#include "tests/support/golden_trace.h"

namespace {

const char* TitleOf(const std::string& sound) {
  if (sound == "none") return "The whole run with NO SOUND: glimt-capture --sound none";
  if (sound == "auto") return "The whole run with AUTODETECT SOUND: glimt-capture --sound auto";
  if (sound == "manual") return "The whole run with MANUAL SOUND: glimt-capture --sound manual";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* title = argc >= 2 ? TitleOf(argv[1]) : nullptr;
  if (argc < 2 || argc > 3 || !title) {
    std::fprintf(stderr, "usage: golden_trace none|auto|manual [GOLDEN_FILE]\n");
    return 2;
  }
  const std::string sound = argv[1];
  testing_support::Trace golden;
  if (argc == 3 && !testing_support::ReadTrace(argv[2], golden)) {
    std::fprintf(stderr, "golden_trace: cannot read %s\n", argv[2]);
    return 2;
  }
  const testing_support::Trace actual = testing_support::CaptureTrace(sound);
  if (argc == 2) {
    std::fputs(testing_support::TraceText(actual, title).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  const std::string difference = testing_support::CompareTraces(golden, actual, sound);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s:\n%s\n", argv[2], difference.c_str());
    return 1;
  }
  std::printf("%zu refreshes and %zu seconds of sound, every line as in %s\n",
              actual.refreshes.size(), actual.seconds.size(), argv[2]);
  return 0;
}
