// glimt-trace [none|auto]: the trace of one whole run on the capture machine as
// tests/golden_trace_test.cpp writes it (a line a refresh: refresh, scene, song order and row, a
// hash of the picture as shown and one of the DAC; then a hash of each second of sound), on
// standard output. Built beside the Windows programs, so that the run under Wine can be
// compared with the traces in tests/golden/ line by line.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "music/player.h"
#include "programs/glimt-capture/wav_writer.h"
#include "tests/support/capture_fixture.h"

namespace {

using testing_support::Fnv;

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sound = argc > 1 ? argv[1] : "none";
  std::string refreshes = "# refresh scene order row picture dac\n", seconds = "# second refresh sound\n";
  int scene = 0, second_count = 0;
  uint64_t ended = 0, second_from = 0;
  uint32_t second_frames = 0;
  Fnv second;
  auto end_second = [&] {
    seconds += std::to_string(second_count++) + " " + std::to_string(second_from) + " " + Hex(second.h) + "\n";
    second = Fnv{};
    second_frames = 0;
  };
  testing_support::TempCurrentDirectory dir;
  const auto run = testing_support::RunShow({}, sound, [&](pc::CaptureOptions& o) {
    o.on_event = [&](const pc::CaptureEvent& e) {
      if (e.kind == pc::CaptureEvent::Kind::SceneStarted) scene = e.scene;
      if (e.kind == pc::CaptureEvent::Kind::SceneEnded) scene = 0;
    };
    o.on_refresh = [&](const pc::Picture& p, uint64_t index) {
      Fnv dac;
      dac.Add(p.dac_at_end.data(), sizeof p.dac_at_end);
      refreshes += std::to_string(index) + " " + std::to_string(scene) + " " + std::to_string(MusicOrder) + " " +
                   std::to_string(MusicRow) + " " + Hex(testing_support::HashPicture(p)) + " " + Hex(dac.h) + "\n";
      ended = index + 1;
    };
    o.on_sound = [&](const float* frames, std::size_t count, uint32_t rate, int channels) {
      for (std::size_t i = 0; i < count; ++i) {
        if (second_frames == 0) second_from = ended;
        for (int c = 0; c < channels; ++c) {
          const int16_t v = PcmSample(frames[i * std::size_t(channels) + std::size_t(c)]);
          second.Add(&v, sizeof v);
        }
        if (++second_frames == rate) end_second();
      }
    };
  });
  if (second_frames > 0) end_second();
  std::fputs(refreshes.c_str(), stdout);
  std::fputs(seconds.c_str(), stdout);
  return std::fflush(stdout) == 0 && run.code == 0 ? 0 : 1;
}
