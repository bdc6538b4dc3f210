// The capture's sound as a 16-bit PCM WAV file, written as it arrives. The header on disk is
// brought up to date after every flush of the samples, so the file is a valid WAV of what was
// written at any moment, even if the process is killed outright.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One sample as the file holds it: clipped to full scale, rounded to 16 bits.
inline int16_t PcmSample(float v) { return int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Close(); }

  // Creates or truncates `path`; false (errno set) when it cannot be written.
  bool Open(const std::string& path);
  // Appends frames of interleaved floats; the rate and channels of the first call name the
  // format (until then the header says 45454 Hz stereo, and holds no samples).
  void Write(const float* frames, std::size_t count, uint32_t rate, int channels);
  // Writes what is buffered and the header for it; false when a write failed.
  bool Flush();
  bool Close();

  // The 44-byte header of `data_bytes` bytes of samples.
  static std::vector<uint8_t> Header(uint32_t rate, int channels, uint32_t data_bytes);

 private:
  int fd_ = -1;
  std::vector<int16_t> pending_;
  uint64_t data_bytes_ = 0;  // on disk
  uint32_t rate_ = 45454;
  int channels_ = 2;
  bool ok_ = true;
};
