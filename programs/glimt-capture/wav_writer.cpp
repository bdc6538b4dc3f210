/*
 * Turns float sound into 16-bit samples, gathers them in memory and appends them to the temporary
 * file in batches, rewriting the 44-byte header at offset 0 after each successful one. Open must
 * come first, since Write, Flush and Close do nothing on a file that is not open. A failed write
 * clears ok_, which stops later flushes and makes Close discard the file instead of committing it.
 */
#include "programs/glimt-capture/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

constexpr std::size_t kFlushSamples = 32768;  // about a third of a second of stereo sound
// The RIFF size field holds 36 + data_bytes, so this limit keeps that sum within 32 bits.
constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;  // what the RIFF sizes can describe

void Put32(std::vector<uint8_t>& h, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& h, std::size_t at, uint16_t v) {
  h[at] = uint8_t(v);
  h[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> WavWriter::Header(uint32_t rate, int channels, uint32_t data_bytes) {
  std::vector<uint8_t> h(44);
  std::copy_n("RIFF", 4, h.begin());
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  Put32(h, 4, 36 + data_bytes);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, uint16_t(channels));
  Put32(h, 24, rate);
  // Bytes a second: 45454 Hz stereo gives 45454 * 2 * 2 = 181816.
  Put32(h, 28, rate * uint32_t(channels) * 2);
  Put16(h, 32, uint16_t(channels * 2));
  Put16(h, 34, 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(h, 40, data_bytes);
  return h;
}

bool WavWriter::Open(const std::string& path, std::string& error) {
  if (!file_.Create(path, OutputKind::kSeekable, error)) return false;
  pending_.reserve(kFlushSamples + 8192);
  std::vector<uint8_t> h = Header(rate_, channels_, 0);
  ok_ = file_.Write(h.data(), h.size());
  if (!ok_) {
    error = CannotWrite(path, errno);
    file_.Discard();
  }
  return ok_;
}

void WavWriter::Write(const float* frames, std::size_t count, uint32_t rate, int channels) {
  if (!file_.IsOpen()) return;
  rate_ = rate;
  channels_ = channels;
  for (std::size_t i = 0; i < count * std::size_t(channels); ++i)
    pending_.push_back(PcmSample(frames[i]));
  if (pending_.size() >= kFlushSamples) Flush();
}

bool WavWriter::Flush() {
  if (!file_.IsOpen() || !ok_) return ok_;
  // The samples first, then the header that counts them: the header never claims more than
  // the file holds.
  std::size_t bytes = pending_.size() * 2;
  if (bytes > 0 && data_bytes_ + bytes <= kMaxData) {
    ok_ = file_.Write(pending_.data(), bytes);
    if (ok_) data_bytes_ += bytes;
  } else if (bytes > 0) {
    ok_ = false;  // past what a WAV file can hold
    // No write has failed here, so errno is set by hand for the message Close builds from
    // write_error_.
    errno = EFBIG;
  }
  pending_.clear();
  if (ok_) {
    std::vector<uint8_t> h = Header(rate_, channels_, uint32_t(data_bytes_));
    ok_ = file_.WriteAt(h.data(), h.size(), 0);
  }
  if (!ok_ && write_error_ == 0) write_error_ = errno;
  return ok_;
}

bool WavWriter::Close(std::string& error) {
  if (!file_.IsOpen()) return true;
  if (!Flush()) {
    error = CannotWrite(file_.path(), write_error_);
    file_.Discard();
    return false;
  }
  return file_.Commit(error);
}
