// The song's instruments, synthesized at build time into 8-bit PCM: drums from swept sines
// and filtered noise, tones from band-limited additive waves with a filter sweep and a seamless
// loop, bells from two-operator FM. Takes a voice kind and named parameters; knows nothing of
// patterns or of the S3M file beyond the instrument it fills in.
#pragma once

#include <map>
#include <string>

#include "tools/generators/s3m_writer.h"

namespace song {

// One instrument as the song source describes it: "kick", "noise", "tone" or "fm", and its
// parameters by name (every parameter has a default; unknown names are refused).
struct VoiceSource {
  std::string name;
  std::string kind;
  std::map<std::string, double> params;
  int line = 0;  // where the source defined it, for messages
};

// The instrument's sample, loop, C2 speed and default volume. Deterministic: the same source
// gives the same bytes. Throws std::runtime_error on a bad kind or parameter.
s3m::Instrument SynthesizeVoice(const VoiceSource& voice);

}  // namespace song
