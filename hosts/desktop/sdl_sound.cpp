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

constexpr double kLeadSeconds = 0.09;     // written ahead of the clock: small, yet no dropouts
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

// A name from the environment or a device as the terminal should show it: control characters
// (C0, DEL, and C1 as UTF-8 encodes them) written as \xNN, so that no escape code in a name
// reaches the terminal. The backslash itself is doubled, so the text reads back one way.
std::string Printable(const std::string& name) {
  std::string out;
  char code[8];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool c1 = c == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else if (c1) {
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(name[++i]));
      out += code;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The program's own line on standard output says that no card was found; this one, on standard
// error, says why, in the sound library's words.
bool NoOutput(const char* cause) {
  std::fprintf(stderr, "glimt: no sound output: %s\n",
               cause && *cause ? Printable(cause).c_str() : "unknown reason");
  std::fflush(stderr);
  return false;
}

}  // namespace

SdlSound::~SdlSound() {
  Close();
  FinishClosing();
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
  const uint32_t lead = static_cast<uint32_t>(kLeadSeconds * rate);
  if (kind == pc::SoundOutput::Silent) {
    pace_.Start(rate, now, lead);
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
      names.append("'").append(Printable(candidate)).append("'");
    }
    if (chosen.empty()) {
      std::fprintf(stderr, "glimt: GLIMT_AUDIO_DEVICE='%s' is not a sound output (outputs: %s)\n",
                   Printable(wanted).c_str(), names.empty() ? "none" : names.c_str());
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
  FinishClosing();
  // No changes allowed: SDL converts to the device, so the player mixes exactly what it asked.
  {
    QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (device_ == 0) return NoOutput(SDL_GetError());
  pace_.Start(rate, now, lead);
  open_ = true;
  silent_ = false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

uint64_t SdlSound::FramesQueued() const {
  return SDL_GetQueuedAudioSize(device_) / (sizeof(float) * static_cast<uint32_t>(channels_));
}

std::size_t SdlSound::FramesWanted(double now) {
  return open_ ? pace_.FramesWanted(now) : 0;
}

void SdlSound::Write(const float* frames, std::size_t count) {
  if (!open_) return;
  if (!silent_) {
    // A device that fell behind the clock passes over what it could not play in time.
    const std::size_t skip = pace_.FramesToSkip(count, FramesQueued());
    const std::size_t channels = static_cast<std::size_t>(channels_);
    SDL_QueueAudio(device_, frames + skip * channels,
                   static_cast<Uint32>((count - skip) * sizeof(float) * channels));
  }
  pace_.Wrote(count);
}

uint64_t SdlSound::FramesHeard(double now) {
  return pace_.FramesHeard(now);
}

void SdlSound::Pause(bool paused) {
  if (open_ && !silent_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlSound::FallBackToSilence() {
  if (!open_ || silent_) return false;
  CloseDevice();
  // The same clock goes on without the device: the song position neither jumps nor stalls.
  silent_ = true;
  return true;
}

void SdlSound::Close() {
  CloseDevice();
  open_ = silent_ = false;
}

void SdlSound::CloseDevice() {
  if (device_ == 0) return;
  // SDL lets a device drain for two of its buffers as it closes, tens of milliseconds in which
  // nothing is heard: that wait goes to a thread of its own, so the program's shutdown (the
  // credits line) and a change of output do not wait for it. SDL is called on the device
  // from there alone, and the next device opens once it is done.
  SDL_PauseAudioDevice(device_, 1);
  FinishClosing();
  closing_ = std::thread([device = device_] { SDL_CloseAudioDevice(device); });
  device_ = 0;
}

void SdlSound::FinishClosing() {
  if (closing_.joinable()) closing_.join();
}

}  // namespace desktop
