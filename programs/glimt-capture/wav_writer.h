// The capture's sound as a 16-bit PCM WAV file, written as it arrives under a temporary name
// and renamed into place by Close. The header on disk is brought up to date after every flush
// of the samples, so the temporary file is a valid WAV of what was written at any moment,
// even if the process is killed outright.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/glimt-capture/output_file.h"

// One sample as the file holds it: clipped to full scale, rounded to 16 bits.
inline int16_t PcmSample(float v) {
  return int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() = default;  // a file never closed is removed: the earlier one stays

  // Creates the temporary file for `path`; false with one line in `error` when it cannot.
  bool Open(const std::string& path, std::string& error);
  // Appends frames of interleaved floats; the rate and channels of the first call name the
  // format (until then the header says 45454 Hz stereo, and holds no samples).
  void Write(const float* frames, std::size_t count, uint32_t rate, int channels);
  // Writes what is buffered and the header for it; false when a write failed.
  bool Flush();
  // Writes the rest and renames the file into place; false with one line in `error`.
  bool Close(std::string& error);
  // Removes the temporary file: the name keeps what it held.
  void Discard() { file_.Discard(); }
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }

  // The 44-byte header of `data_bytes` bytes of samples.
  static std::vector<uint8_t> Header(uint32_t rate, int channels, uint32_t data_bytes);

 private:
  OutputFile file_;
  int write_error_ = 0;  // errno of the first failed write
  std::vector<int16_t> pending_;
  uint64_t data_bytes_ = 0;  // on disk
  uint32_t rate_ = 45454;
  int channels_ = 2;
  bool ok_ = true;
};
