#include "hosts/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>

#include "hosts/web/browser.h"

namespace web {
namespace {

constexpr double kLeadSeconds = 0.12;    // scheduled ahead: main-thread hiccups stay unheard
constexpr std::size_t kBufferFrames = 1024;  // one scheduled buffer, about 22 ms
constexpr double kStartSeconds = 3.0;    // how long Open waits for the browser's audio
constexpr uint32_t kFallbackRate = 48000;

// The page's audio state: one context, replaced by one at another rate when asked; the device's
// own rate is remembered from the first. Buffers are scheduled at `next`, end to end; after an
// underrun the next buffer starts a little after now.
EM_JS(void, glimt_audio_start, (double rate), {
  const a = Module.glimtAudio ||
            (Module.glimtAudio = {ctx : null, deviceRate : 0, next : 0, sources : []});
  if (a.ctx && (rate === 0 || a.ctx.sampleRate === rate)) {
    if (a.ctx.state === 'suspended') a.ctx.resume();
    return;
  }
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  if (a.ctx) a.ctx.close();
  a.ctx = null;
  try {
    a.ctx = rate ? new Context({sampleRate: rate, latencyHint: 'interactive'})
                 : new Context({latencyHint: 'interactive'});
  } catch (e) {
    return;
  }
  if (!a.deviceRate) a.deviceRate = a.ctx.sampleRate;
  a.next = 0;
  a.sources = [];
  if (a.ctx.state === 'suspended') a.ctx.resume();
});

// 2: running, 1: starting or suspended, 0: no audio.
EM_JS(int, glimt_audio_state, (), {
  const a = Module.glimtAudio;
  if (!a || !a.ctx) return 0;
  return a.ctx.state === 'running' ? 2 : a.ctx.state === 'closed' ? 0 : 1;
});

EM_JS(double, glimt_audio_device_rate, (), {
  const a = Module.glimtAudio;
  return a && a.deviceRate ? a.deviceRate : 0;
});

EM_JS(double, glimt_audio_ahead, (), {
  const a = Module.glimtAudio;
  if (!a || !a.ctx) return 0;
  return Math.max(0, a.next - a.ctx.currentTime);
});

EM_JS(void, glimt_audio_play, (const float* frames, int count, int channels, double rate), {
  const a = Module.glimtAudio;
  if (!a || !a.ctx) return;
  const buffer = a.ctx.createBuffer(channels, count, rate);
  const data = HEAPF32.subarray(frames >> 2, (frames >> 2) + count * channels);
  for (let c = 0; c < channels; ++c) {
    const out = buffer.getChannelData(c);
    for (let i = 0; i < count; ++i) out[i] = data[i * channels + c];
  }
  const source = a.ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(a.ctx.destination);
  const now = a.ctx.currentTime;
  if (a.next < now + 0.01) {
    if (a.next > 0) a.underruns = (a.underruns || 0) + 1;  // a gap was heard
    a.next = now + 0.01;
  }
  source.start(a.next);
  a.next += count / rate;
  // The buffers heard are let go here rather than in an ended callback, which would wake the
  // page once a buffer for nothing else.
  source.endsAt = a.next;
  while (a.sources.length > 0 && a.sources[0].endsAt <= now) a.sources.shift();
  a.sources.push(source);
});

EM_JS(void, glimt_audio_stop, (), {
  const a = Module.glimtAudio;
  if (!a || !a.ctx) return;
  for (const s of a.sources) {
    try {
      s.stop();
    } catch (e) {
    }
  }
  a.sources = [];
  a.next = 0;
});

}  // namespace

void WebAudio::Gesture() {
  if (glimt_audio_state() == 2) return;
  glimt_audio_start(0);  // resumes the context there is, or makes one at the device's rate
}

std::string WebAudio::OutputName(int index) const {
  return index == 0 ? "Web Audio (the browser's sound output)" : "";
}

uint32_t WebAudio::MaxRate(pc::SoundOutput kind, int) const {
  if (kind == pc::SoundOutput::Silent) return pc::kSilentRate;
  const double rate = glimt_audio_device_rate();
  return rate > 0 ? uint32_t(rate) : kFallbackRate;
}

bool WebAudio::Open(pc::SoundOutput kind, int index, uint32_t& rate, bool& stereo, double now) {
  Close();
  rate_ = rate;
  channels_ = stereo ? 2 : 1;
  written_ = scheduled_ = heard_ = 0;
  pending_.clear();
  silence_.Start(rate, now);
  if (kind == pc::SoundOutput::Silent) {
    open_ = silent_ = true;
    return true;
  }
  if (kind == pc::SoundOutput::Numbered && index != 0) return false;
  // Without a gesture so far the browser keeps the context suspended, and Open gives up.
  if (glimt_audio_device_rate() == 0) return false;
  glimt_audio_start(rate);
  const double until = emscripten_get_now() / 1000.0 + kStartSeconds;
  while (glimt_audio_state() == 1 && emscripten_get_now() / 1000.0 < until) glimt_yield(10);
  if (glimt_audio_state() != 2) return false;
  open_ = true;
  silent_ = false;
  return true;
}

std::size_t WebAudio::FramesWanted(double now) {
  if (!open_) return 0;
  const int64_t lead = int64_t(kLeadSeconds * rate_);
  // How far what was written runs ahead of what is heard (behind the clock: negative).
  const int64_t ahead = silent_
                            ? silence_.Ahead(written_, now)
                            : int64_t(glimt_audio_ahead() * rate_) + int64_t(written_ - scheduled_);
  return ahead >= lead ? 0 : std::size_t(lead - ahead);
}

void WebAudio::Write(const float* frames, std::size_t count) {
  if (!open_) return;
  written_ += count;
  if (silent_) return;
  pending_.insert(pending_.end(), frames, frames + count * std::size_t(channels_));
  if (pending_.size() >= kBufferFrames * std::size_t(channels_)) Flush();
}

void WebAudio::Flush() {
  const std::size_t count = pending_.size() / std::size_t(channels_);
  if (count == 0) return;
  glimt_audio_play(pending_.data(), int(count), channels_, double(rate_));
  scheduled_ += count;
  pending_.clear();
}

uint64_t WebAudio::FramesHeard(double now) {
  if (!open_) return heard_;
  uint64_t heard;
  if (silent_) {
    heard = silence_.FramesHeard(written_, now);
  } else {
    const uint64_t ahead = uint64_t(glimt_audio_ahead() * rate_);
    heard = scheduled_ > ahead ? scheduled_ - ahead : 0;
  }
  heard_ = std::max(heard_, heard);
  return heard_;
}

void WebAudio::Close() {
  if (open_ && !silent_) glimt_audio_stop();
  open_ = silent_ = false;
  pending_.clear();
}

}  // namespace web
