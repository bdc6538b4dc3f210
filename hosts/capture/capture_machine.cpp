// The capture machine: a virtual clock moved only by the machine's waits, scripted keys, and a
// sound card that is always there and renders in lockstep with the clock.
#include "hosts/capture/capture_machine.h"

#include <cmath>
#include <cstdio>
#include <string>


namespace pc {

namespace {
constexpr uint32_t kCardMaxRate = 48000;
}  // namespace

CaptureBackend::CaptureBackend(CaptureOptions options) : options_(std::move(options)) {}

double CaptureBackend::Now() { return now_; }

// Jumps the clock straight to t without sleeping; an earlier or equal time changes nothing, so
// emulated time never runs backwards. Only a time above the limit ends the run.
void CaptureBackend::WaitUntil(double t) {
  if (t <= now_) return;
  now_ = t;
  if (now_ > options_.time_limit) {
    std::fprintf(stderr, "glimt-capture: the run reached %.0f emulated seconds and was stopped\n",
                 options_.time_limit);
    EndProgram(3);
  }
}

double CaptureBackend::TimeOfDayAtStart() { return options_.time_of_day; }

void CaptureBackend::Poll() {
  // Runs before the key loop, so a key the callback adds for the current time through AddKey goes
  // out in this same call.
  if (options_.on_poll) options_.on_poll(now_);
  while (next_key_ < options_.keys.size() && options_.keys[next_key_].time <= now_) {
    const ScriptedKey& k = options_.keys[next_key_++];
    KeyEvent(k.scan_code, k.pressed, k.bios_key);
  }
  if (options_.hold_escape_at >= 0 && now_ >= options_.hold_escape_at) HoldEscape();
  if (stop_seen_at_ < 0 && options_.stop_requested && options_.stop_requested->load())
    stop_seen_at_ = now_;
  // The strict comparison waits for the clock to move: a stop first seen at 2.0 leads to Esc only
  // at a poll later than 2.0.
  if (stop_seen_at_ >= 0 && now_ > stop_seen_at_) HoldEscape();
}

void CaptureBackend::AddKey(const ScriptedKey& key) {
  // The search starts at the first undelivered key, so next_key_ stays valid and a key timed in
  // the past still goes out at the next poll. Keys of equal time keep the order they were added
  // in.
  auto it = options_.keys.begin() + long(next_key_);
  while (it != options_.keys.end() && it->time <= key.time) ++it;
  options_.keys.insert(it, key);
}

void CaptureBackend::RefreshEnded(const Picture& picture, uint64_t index) {
  refreshes_ = index + 1;
  if (options_.on_refresh) options_.on_refresh(picture, index);
}

void CaptureBackend::Log(CaptureEvent event) {
  event.t = now_;
  event.refresh = refreshes_;
  events_.push_back(event);
  if (options_.on_event) options_.on_event(events_.back());
}

void CaptureBackend::ConsoleLine(std::string_view utf8) {
  console_.emplace_back(utf8);
  if (options_.echo_console) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);  // a line that was shown is never lost, however the run ends
  }
  CaptureEvent event;
  event.text = std::string(utf8);
  Log(std::move(event));
}

void CaptureBackend::SceneChanged(SceneEvent change, int scene, uint16_t order, uint8_t row) {
  CaptureEvent event;
  event.kind = change == SceneEvent::Started ? CaptureEvent::Kind::SceneStarted
                                             : CaptureEvent::Kind::SceneEnded;
  event.scene = scene;
  event.order = order;
  event.row = row;
  Log(std::move(event));
}

int CaptureBackend::SoundOutputCount() { return 1; }
std::string CaptureBackend::SoundOutputName(int) { return "Capture sound card"; }
uint32_t CaptureBackend::SoundOutputMaxRate(SoundOutput, int) { return kCardMaxRate; }

bool CaptureBackend::OpenSound(SoundOutput kind, int index, uint32_t& rate, bool& stereo) {
  if (kind == SoundOutput::Numbered && index != 0) return false;
  // The caller's variable changes too: a request for 96000 comes back as 48000, the rate the later
  // frame counts use.
  if (rate > kCardMaxRate) rate = kCardMaxRate;
  sound_open_ = true;
  sound_silent_ = kind == SoundOutput::Silent;
  sound_rate_ = rate;
  sound_channels_ = stereo ? 2 : 1;
  sound_written_ = 0;
  sound_start_ = now_;
  return true;
}

std::size_t CaptureBackend::SoundFramesWanted() {
  if (!sound_open_) return 0;
  // Counts from the opening: half a second after it, at 48000, 24000 frames are due, and with
  // 20000 written 4000 are wanted. The comparison below keeps the unsigned subtraction from
  // wrapping.
  uint64_t due = uint64_t(std::floor((now_ - sound_start_) * sound_rate_));
  return due > sound_written_ ? std::size_t(due - sound_written_) : 0;
}

void CaptureBackend::SoundWrite(const float* frames, std::size_t count) {
  if (!sound_open_) return;
  // Counted before the callback is looked at, so the pacing is the same when nobody listens.
  sound_written_ += count;
  if (!options_.on_sound) return;
  if (sound_silent_) {
    // NO SOUND plays nothing: what leaves the card is silence.
    static const std::vector<float> silence(8192, 0.0f);
    for (std::size_t done = 0; done < count;) {
      // The buffer's size is in samples, not frames: in stereo 8192 samples make 4096 frames, so
      // 10000 frames go out as 4096, 4096 and 1808.
      std::size_t n = std::min<std::size_t>(count - done, silence.size() / sound_channels_);
      options_.on_sound(silence.data(), n, sound_rate_, sound_channels_);
      done += n;
    }
    return;
  }
  options_.on_sound(frames, count, sound_rate_, sound_channels_);
}

uint64_t CaptureBackend::SoundFramesHeard() { return sound_written_; }

// Only the flag drops; start time and frame count stay readable until the next OpenSound resets
// them.
void CaptureBackend::CloseSound() { sound_open_ = false; }

int RunCaptured(CaptureBackend& backend, const std::function<int()>& program) {
  InstallBackend(&backend);
  int code = program();
  CaptureEvent exit;
  exit.kind = CaptureEvent::Kind::Exit;
  exit.code = code;
  backend.Log(std::move(exit));
  InstallBackend(nullptr);
  return code;
}

}  // namespace pc
