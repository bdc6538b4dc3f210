// Build-time synthesis of the song's instruments. Every voice is rendered in double precision,
// normalised to its peak and stored as unsigned 8-bit PCM, as a Sound Blaster card plays it.
#include "tools/generators/song_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace song {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653;  // the pitch a tone plays at note C-4 by default

// Our own noise source, so that the samples come out the same on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  // Uniform in [-1, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// A second-order filter (the usual audio-cookbook designs).
class Biquad {
 public:
  enum class Type { kLowPass, kHighPass, kBandPass };
  Biquad(Type type, double cutoff, double q, double rate) {
    const double w = 2 * kPi * std::min(cutoff, rate * 0.49) / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (type) {
      case Type::kLowPass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
      case Type::kHighPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
      case Type::kBandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0; b1_ = b1 / a0; b2_ = b2 / a0;
    a1_ = -2 * c / a0; a2_ = (1 - alpha) / a0;
  }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_; x1_ = x; y2_ = y1_; y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Parameters with their defaults; asking for one the kind does not know is a source error.
class Params {
 public:
  Params(const VoiceSource& voice, std::map<std::string, double> defaults)
      : voice_(voice), values_(std::move(defaults)) {
    values_.emplace("volume", 64);
    values_.emplace("gain", 1.0);
    for (const auto& [key, value] : voice.params) {
      if (!values_.count(key)) Fail("unknown parameter '" + key + "' for kind " + voice.kind);
      values_[key] = value;
    }
  }
  double operator[](const std::string& key) const { return values_.at(key); }
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("instrument '" + voice_.name + "' (line " +
                             std::to_string(voice_.line) + "): " + what);
  }

 private:
  const VoiceSource& voice_;
  std::map<std::string, double> values_;
};

// Peak-normalises and stores as unsigned bytes (128 is silence).
std::vector<uint8_t> ToPcm(const std::vector<double>& wave, double gain) {
  double peak = 0;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  const double scale = peak > 0 ? 127.0 * gain / peak : 0;
  std::vector<uint8_t> pcm(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double v = std::nearbyint(wave[i] * scale);
    pcm[i] = static_cast<uint8_t>(std::clamp(v, -127.0, 127.0) + 128);
  }
  return pcm;
}

// A sustaining instrument: `wave` played at `rate` for C-4, looping from `loop_start` to its end.
s3m::Instrument LoopedInstrument(const std::vector<double>& wave, const Params& p, double rate,
                                 std::size_t loop_start) {
  s3m::Instrument inst;
  inst.data = ToPcm(wave, p["gain"]);
  inst.c2spd = static_cast<uint32_t>(std::lround(rate));
  inst.volume = static_cast<uint8_t>(p["volume"]);
  inst.loop = true;
  inst.loop_start = static_cast<uint32_t>(loop_start);
  inst.loop_end = static_cast<uint32_t>(wave.size());
  return inst;
}

// Fades the last few milliseconds of a one-shot sample to silence so it never ends on a click.
void FadeTail(std::vector<double>& wave, double rate) {
  const std::size_t n = std::min(wave.size(), static_cast<std::size_t>(rate * 0.004));
  for (std::size_t i = 0; i < n; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Kick drum: a sine whose pitch falls quickly from `f0` to `f1`, with a short noise click
// and a touch of saturation for punch.
s3m::Instrument Kick(const VoiceSource& voice) {
  const Params p(voice, {{"rate", 16726}, {"length", 0.35}, {"f0", 190}, {"f1", 50},
                         {"sweep", 0.028}, {"decay", 0.16}, {"click", 0.25}, {"drive", 1.8}});
  const double rate = p["rate"];
  const std::size_t n = static_cast<std::size_t>(p["length"] * rate);
  Noise noise(0x1234);
  std::vector<double> wave(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / rate;
    const double f = p["f1"] + (p["f0"] - p["f1"]) * std::exp(-t / p["sweep"]);
    phase += 2 * kPi * f / rate;
    const double body = std::sin(phase) * std::exp(-t / p["decay"]);
    const double click = p["click"] * noise.Next() * std::exp(-t / 0.003);
    wave[i] = std::tanh(p["drive"] * (body + click));
  }
  FadeTail(wave, rate);
  s3m::Instrument inst;
  inst.data = ToPcm(wave, p["gain"]);
  inst.c2spd = static_cast<uint32_t>(rate);
  inst.volume = static_cast<uint8_t>(p["volume"]);
  return inst;
}

// Snares, hats, cymbals and sweeps: filtered noise with an optional pitched body.
// With loop=1 the last `hold` seconds (all of it when hold is 0) loop at the level the decay
// has reached there: a cymbal's tail or a sustained noise that the patterns fade and sweep
// with volume and pitch effects. reverse=1 plays a one-shot sound backwards.
s3m::Instrument NoiseVoice(const VoiceSource& voice) {
  const Params p(voice, {{"rate", 22050}, {"length", 0.2}, {"attack", 0.0005}, {"decay", 0.06},
                         {"noise", 1.0}, {"hp", 0}, {"lp", 0}, {"bp", 0}, {"q", 0.7},
                         {"tone", 0}, {"tone_level", 0}, {"tone_decay", 0.05},
                         {"tone_sweep", 1.0}, {"loop", 0}, {"hold", 0}, {"reverse", 0},
                         {"seed", 1}});
  const double rate = p["rate"];
  const std::size_t n = static_cast<std::size_t>(p["length"] * rate);
  const bool loop = p["loop"] != 0;
  const std::size_t hold = loop && p["hold"] > 0 ? static_cast<std::size_t>(p["hold"] * rate) : n;
  if (loop && (hold > n || hold < 64)) p.Fail("hold must lie within the length");
  const std::size_t loop_start = loop ? n - hold : n;
  const std::size_t fade = loop ? std::min(hold / 4, static_cast<std::size_t>(rate * 0.01)) : 0;
  Noise noise(static_cast<uint32_t>(p["seed"]) * 2654435761u);
  std::vector<Biquad> filters;
  if (p["hp"] > 0) {
    filters.emplace_back(Biquad::Type::kHighPass, p["hp"], p["q"], rate);
    filters.emplace_back(Biquad::Type::kHighPass, p["hp"], 0.7, rate);
  }
  if (p["lp"] > 0) filters.emplace_back(Biquad::Type::kLowPass, p["lp"], p["q"], rate);
  if (p["bp"] > 0) filters.emplace_back(Biquad::Type::kBandPass, p["bp"], p["q"], rate);
  // Let the filters settle on noise before the sample starts, so there is no start-up edge.
  for (int i = 0; i < 2048; ++i) {
    double x = noise.Next();
    for (Biquad& f : filters) x = f.Run(x);
  }
  // `fade` samples more than kept: the natural continuation past the loop end.
  std::vector<double> wave(n + fade);
  double phase = 0;
  const double loop_at = loop_start / rate;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = i / rate;
    double x = noise.Next();
    for (Biquad& f : filters) x = f.Run(x);
    const double env =
        std::min(1.0, t / p["attack"]) * std::exp(-std::min(t, loop_at) / p["decay"]);
    double v = p["noise"] * x * env;
    if (p["tone"] > 0) {
      const double f = p["tone"] * (1 + (p["tone_sweep"] - 1) * std::exp(-t / 0.01));
      phase += 2 * kPi * f / rate;
      v += p["tone_level"] * std::sin(phase) * std::exp(-t / p["tone_decay"]) *
           std::min(1.0, t / p["attack"]);
    }
    wave[i] = v;
  }
  if (loop) {
    // The loop's first samples fade in from what would have followed its end, so the jump
    // back to the loop start continues the sound without a step.
    for (std::size_t i = 0; i < fade; ++i) {
      const double a = static_cast<double>(i) / fade;
      wave[loop_start + i] = wave[loop_start + i] * a + wave[n + i] * (1 - a);
    }
  }
  wave.resize(n);
  if (!loop) FadeTail(wave, rate);
  if (!loop && p["reverse"] != 0) std::reverse(wave.begin(), wave.end());
  s3m::Instrument inst;
  inst.data = ToPcm(wave, p["gain"]);
  inst.c2spd = static_cast<uint32_t>(rate);
  inst.volume = static_cast<uint8_t>(p["volume"]);
  if (loop) {
    inst.loop = true;
    inst.loop_start = static_cast<uint32_t>(loop_start);
    inst.loop_end = static_cast<uint32_t>(n);
  }
  return inst;
}

// The envelope shared by tones and bells: a linear attack, then a fall toward the sustain
// level, frozen from the loop start on so that the looped part is strictly periodic.
double Envelope(const Params& p, double t, double loop_at) {
  t = std::min(t, loop_at);
  const double attack = p["attack"];
  if (t < attack) return t / attack;
  return p["sustain"] + (1 - p["sustain"]) * std::exp(-(t - attack) / p["decay"]);
}

// Basses, leads, arpeggio chips and pads: band-limited waves built from their harmonics, each
// weighed by a resonant low-pass whose cutoff (in harmonics of the note) sweeps from `bright0`
// to `bright1`. Several voices detune by whole cycles over the loop, so the loop (loopcycles
// periods of the note) holds every voice's beating without a seam.
s3m::Instrument Tone(const VoiceSource& voice) {
  const Params p(voice, {{"cycle", 64}, {"c4", kMiddleC}, {"length", 0.2}, {"loopcycles", 1},
                         {"saw", 0}, {"square", 0}, {"pulse", 0}, {"width", 0.25}, {"tri", 0},
                         {"sine", 0}, {"voices", 1}, {"detune", 1}, {"bright0", 16},
                         {"bright1", 16}, {"sweep", 0.05}, {"reso", 0.7}, {"attack", 0.002},
                         {"decay", 0.2}, {"sustain", 1.0}, {"octave_voice", 0}});
  const int cycle = static_cast<int>(p["cycle"]);
  const int loop_cycles = static_cast<int>(p["loopcycles"]);
  const int voices = static_cast<int>(p["voices"]);
  if (cycle < 8 || loop_cycles < 1 || voices < 1) p.Fail("cycle, loopcycles or voices too small");
  const double rate = cycle * p["c4"];
  const std::size_t loop_length = static_cast<std::size_t>(cycle) * loop_cycles;
  // The loop starts on a whole number of loops so every voice is back at its starting phase.
  const std::size_t attack_loops = static_cast<std::size_t>(
      std::ceil(p["length"] * rate / static_cast<double>(loop_length)));
  const std::size_t loop_start = attack_loops * loop_length;
  const std::size_t n = loop_start + loop_length;
  const double loop_at = loop_start / rate;

  // Each voice plays (loopcycles + offset) cycles per loop.
  std::vector<double> voice_cycles;
  for (int v = 0; v < voices; ++v) {
    const double spread = voices == 1 ? 0 : (v - (voices - 1) / 2.0) * p["detune"];
    voice_cycles.push_back(loop_cycles + std::round(spread));
  }
  // The octave voice: one more voice an octave up (twice the cycles), for a brighter pad.
  if (p["octave_voice"] > 0) voice_cycles.push_back(2.0 * loop_cycles + 1);

  Noise phases(0xC0FFEE);
  std::vector<double> wave(n, 0.0);
  for (std::size_t v = 0; v < voice_cycles.size(); ++v) {
    const double cycles_per_sample = voice_cycles[v] / static_cast<double>(loop_length);
    const double level = (v == static_cast<std::size_t>(voices)) ? p["octave_voice"] : 1.0;
    const double start_phase = voices > 1 ? kPi * phases.Next() : 0.0;
    const int harmonics = static_cast<int>(0.46 / cycles_per_sample);  // below Nyquist
    for (int h = 1; h <= harmonics; ++h) {
      // The wave's own spectrum.
      double a = p["saw"] / h;
      if (h % 2 == 1) {
        a += p["square"] / h;
        a += p["tri"] * ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (static_cast<double>(h) * h);
      }
      a += p["pulse"] * std::sin(kPi * h * p["width"]) / h;
      if (h == 1) a += p["sine"];
      if (a == 0) continue;
      const double w = 2 * kPi * h * cycles_per_sample;
      const double harmonic_phase = h * start_phase;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = std::min(i, loop_start) / rate;
        const double bright =
            p["bright1"] + (p["bright0"] - p["bright1"]) * std::exp(-t / p["sweep"]);
        const double x = h * (voice_cycles[v] / loop_cycles) / bright;
        // Four-pole resonant low-pass, as two two-pole sections.
        const double q = p["reso"];
        const double two_pole = 1.0 / std::sqrt((1 - x * x) * (1 - x * x) + x * x / (q * q));
        wave[i] += level * a * two_pole * two_pole *
                   std::sin(w * static_cast<double>(i) + harmonic_phase);
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) wave[i] *= Envelope(p, i / rate, loop_at);

  return LoopedInstrument(wave, p, rate, loop_start);
}

// Bells and plucked metal: a sine carrier phase-modulated by a whole-number multiple of
// itself, the modulation index falling from `index0` to `index1`.
s3m::Instrument Bell(const VoiceSource& voice) {
  const Params p(voice, {{"cycle", 64}, {"c4", kMiddleC}, {"length", 0.5}, {"ratio", 3},
                         {"index0", 3}, {"index1", 0.3}, {"sweep", 0.15}, {"attack", 0.001},
                         {"decay", 0.3}, {"sustain", 0.1}});
  const int cycle = static_cast<int>(p["cycle"]);
  const double rate = cycle * p["c4"];
  const std::size_t loop_start =
      static_cast<std::size_t>(std::ceil(p["length"] * rate / cycle)) * cycle;
  const std::size_t n = loop_start + cycle;
  const double loop_at = loop_start / rate;
  std::vector<double> wave(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = std::min(i, loop_start) / rate;
    const double index = p["index1"] + (p["index0"] - p["index1"]) * std::exp(-t / p["sweep"]);
    const double ph = 2 * kPi * static_cast<double>(i % cycle) / cycle;
    wave[i] = std::sin(ph + index * std::sin(p["ratio"] * ph)) * Envelope(p, i / rate, loop_at);
  }
  return LoopedInstrument(wave, p, rate, loop_start);
}

}  // namespace

s3m::Instrument SynthesizeVoice(const VoiceSource& voice) {
  s3m::Instrument inst;
  if (voice.kind == "kick") {
    inst = Kick(voice);
  } else if (voice.kind == "noise") {
    inst = NoiseVoice(voice);
  } else if (voice.kind == "tone") {
    inst = Tone(voice);
  } else if (voice.kind == "fm") {
    inst = Bell(voice);
  } else {
    throw std::runtime_error("instrument '" + voice.name + "' (line " +
                             std::to_string(voice.line) + "): unknown kind '" + voice.kind + "'");
  }
  inst.name = voice.name;
  if (inst.volume > 64) inst.volume = 64;
  return inst;
}

}  // namespace song
