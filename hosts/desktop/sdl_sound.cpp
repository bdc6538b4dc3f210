#include "hosts/desktop/sdl_sound.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace desktop {
namespace {

constexpr double kLeadSeconds = 0.09;     // queued ahead of the device: small, yet no dropouts
constexpr uint16_t kBufferFrames = 512;   // the device's own buffer
constexpr uint32_t kFallbackRate = 48000;

// Sound libraries below SDL (ALSA above all) write their own complaints to standard error
// when no device answers; the program says what matters itself. Standard error goes to
// /dev/null for the lifetime of one of these.
#ifdef _WIN32
// Windows' sound drivers say nothing on standard error.
class QuietStderr {
 public:
  QuietStderr() {}
};
#else
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
#endif

// The program's own line on standard output says that no card was found; this one, on standard
// error, says why, in the sound library's words.
bool NoOutput(const char* cause) {
  std::fprintf(stderr, "glimt: no sound output: %s\n", cause && *cause ? cause : "unknown reason");
  std::fflush(stderr);
  return false;
}

}  // namespace

SdlSound::~SdlSound() {
  Close();
  if (audio_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::StartAudio() {
  if (!audio_tried_) {
    audio_tried_ = true;
    // SDL's file output (SDL_AUDIODRIVER=disk) would write sdlaudio.raw into the current
    // directory unless told otherwise: without a name of the user's it writes nowhere.
#ifdef _WIN32
    SDL_setenv("SDL_DISKAUDIOFILE", "NUL", 0);
#else
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
#endif
    QuietStderr quiet;
    audio_up_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio_up_) audio_error_ = SDL_GetError();
  }
  return audio_up_;
}

int SdlSound::OutputCount() {
  if (!StartAudio()) return 0;
  QuietStderr quiet;
  return std::max(0, SDL_GetNumAudioDevices(0));
}

std::string SdlSound::OutputName(int index) {
  const char* name = StartAudio() ? SDL_GetAudioDeviceName(index, 0) : nullptr;
  return name ? name : "";
}

uint32_t SdlSound::MaxRate(pc::SoundOutput kind, int index) {
  if (kind == pc::SoundOutput::Silent) return pc::kSilentRate;
  if (!StartAudio()) return kFallbackRate;
  SDL_AudioSpec spec{};
  int result = -1;
  if (kind == pc::SoundOutput::Default) {
    char* name = nullptr;
    result = SDL_GetDefaultAudioInfo(&name, &spec, 0);
    SDL_free(name);
  } else {
    result = SDL_GetAudioDeviceSpec(index, 0, &spec);
  }
  return result == 0 && spec.freq > 0 ? static_cast<uint32_t>(spec.freq) : kFallbackRate;
}

bool SdlSound::Open(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo, double now) {
  Close();
  rate_ = rate;
  channels_ = stereo ? 2 : 1;
  written_ = heard_ = 0;
  silence_.Start(rate, now);
  if (kind == pc::SoundOutput::Silent) {
    open_ = silent_ = true;
    return true;
  }
  if (!StartAudio()) return NoOutput(audio_error_.c_str());
  const char* name = nullptr;
  if (kind == pc::SoundOutput::Numbered) {
    name = SDL_GetAudioDeviceName(index, 0);
    if (!name) return NoOutput(SDL_GetError());
  }
  std::string chosen;
  if (const char* wanted = std::getenv("GLIMT_AUDIO_DEVICE");
      kind == pc::SoundOutput::Default && wanted && *wanted) {
    const int count = OutputCount();
    std::string names;
    for (int i = 0; i < count && chosen.empty(); ++i) {
      const std::string candidate = OutputName(i);
      if (candidate == wanted) chosen = candidate;
      if (!names.empty()) names += ", ";
      names.append("'").append(candidate).append("'");
    }
    if (chosen.empty()) {
      std::fprintf(stderr, "glimt: GLIMT_AUDIO_DEVICE='%s' is not a sound output (outputs: %s)\n",
                   wanted, names.empty() ? "none" : names.c_str());
      std::fflush(stderr);
      return false;
    }
    name = chosen.c_str();
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels_);
  want.samples = kBufferFrames;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to the device, so the player mixes exactly what it asked.
  {
    QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (device_ == 0) return NoOutput(SDL_GetError());
  device_buffer_ = have.samples;
  open_ = true;
  silent_ = false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

uint64_t SdlSound::FramesQueued() const {
  return SDL_GetQueuedAudioSize(device_) / (sizeof(float) * static_cast<uint32_t>(channels_));
}

std::size_t SdlSound::FramesWanted(double now) {
  if (!open_) return 0;
  const int64_t lead = static_cast<int64_t>(kLeadSeconds * rate_);
  // How far what was written runs ahead of what is playing (behind the clock: negative).
  const int64_t ahead = silent_ ? silence_.Ahead(written_, now) : static_cast<int64_t>(FramesQueued());
  return ahead >= lead ? 0 : static_cast<std::size_t>(lead - ahead);
}

void SdlSound::Write(const float* frames, std::size_t count) {
  if (!open_) return;
  if (!silent_) {
    SDL_QueueAudio(device_, frames,
                   static_cast<Uint32>(count * sizeof(float) * static_cast<std::size_t>(channels_)));
  }
  written_ += count;
}

uint64_t SdlSound::FramesHeard(double now) {
  if (!open_) return heard_;
  uint64_t heard;
  if (silent_) {
    heard = silence_.FramesHeard(written_, now);
  } else {
    const uint64_t pending = FramesQueued() + device_buffer_;
    heard = written_ > pending ? written_ - pending : 0;
  }
  heard_ = std::max(heard_, heard);
  return heard_;
}

void SdlSound::Pause(bool paused) {
  if (open_ && !silent_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlSound::FallBackToSilence(double now) {
  if (!open_ || silent_) return false;
  const uint64_t heard = FramesHeard(now);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  silent_ = true;
  // The silent pace takes over at what was heard: the song position neither jumps nor stalls.
  heard_ = heard;
  silence_.Start(rate_, now, heard);
  return true;
}

void SdlSound::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  open_ = silent_ = false;
}

}  // namespace desktop
