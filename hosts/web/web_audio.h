// The web machine's sound card: Web Audio, which a page may start only after the user's first
// key press or click. The context runs at the mix rate; frames are gathered into short buffers
// scheduled back to back about 120 ms ahead of what is heard. The silent output "plays" at the
// clock's pace instead, so the song still moves on without sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/silent_pacer.h"

namespace web {

class WebAudio {
 public:
  // A key press or click: from now on the page may make sound (call from its handler).
  void Gesture();

  int OutputCount() const { return 1; }
  std::string OutputName(int index) const;
  // The device's own rate once a gesture has started the audio, else 48000; silent 45454.
  uint32_t MaxRate(pc::SoundOutput kind, int index) const;
  // Opens an output at `rate` with 2 channels (1 unless `stereo`); waits, yielding, for the
  // browser to start the audio. False when it does not start (no gesture yet, no device).
  bool Open(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo, double now);
  std::size_t FramesWanted(double now);
  void Write(const float* frames, std::size_t count);
  uint64_t FramesHeard(double now);
  void Close();

 private:
  void Flush();

  bool open_ = false, silent_ = false;
  uint32_t rate_ = 0;
  int channels_ = 2;
  std::vector<float> pending_;  // written, not yet handed to the browser
  uint64_t written_ = 0, scheduled_ = 0, heard_ = 0;
  pc::SilentPacer silence_;  // the clock of the silent output
};

}  // namespace web
