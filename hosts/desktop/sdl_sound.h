// The desktop's sound card: the system's audio outputs through SDL2, fed float frames about
// 90 ms ahead of the wall clock, or a silent output that "plays" at the clock's pace so the
// song still moves on without sound. Either way what is heard is counted on the wall clock
// (pc/wall_clock_pace.h), so the show keeps time whatever pace the device takes frames at.
// Mixing is the player's business.
// GLIMT_AUDIO_DEVICE names the output AUTODETECT opens (one of the names the list shows); an
// output that disappears while playing hands over to the silent pace without a jump.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "pc/pc.h"
#include "pc/silent_pacer.h"
#include "pc/wall_clock_pace.h"

namespace desktop {

class SdlSound {
 public:
  SdlSound() = default;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;
  ~SdlSound();

  // The system's playback devices, by index 0 .. count-1.
  int OutputCount();
  std::string OutputName(int index);
  // The device's own rate where SDL knows it, else 48000; the silent output takes 45454.
  uint32_t MaxRate(pc::SoundOutput kind, int index);
  // Opens an output at `rate` with 2 channels (1 unless `stereo`); `now` starts the silent
  // output's clock. False when the device cannot be opened, with the cause on standard error.
  bool Open(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo, double now);
  // Frames to write now to keep the lead; frames heard so far (never decreasing).
  std::size_t FramesWanted(double now);
  void Write(const float* frames, std::size_t count);
  uint64_t FramesHeard(double now);
  void Close();
  // Holds the output still (what is queued waits) or lets it play on.
  void Pause(bool paused);
  bool IsDevice(uint32_t device) const { return open_ && !silent_ && device == device_; }
  // The device is gone: from now on the output is the silent one, going on from what was
  // heard. False when there was no device to lose.
  bool FallBackToSilence();

 private:
  bool StartAudio();
  uint64_t FramesQueued() const;
  // Stops the device and closes it in the background; FinishClosing waits for that.
  void CloseDevice();
  void FinishClosing();

  bool audio_tried_ = false, audio_up_ = false;
  std::string audio_error_;  // why the audio did not start
  bool open_ = false, silent_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::thread closing_;  // the last device closing
  uint32_t rate_ = 0;
  int channels_ = 2;
  pc::WallClockPace pace_;  // what is written and heard, on the wall clock
};

}  // namespace desktop
