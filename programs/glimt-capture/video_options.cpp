// Reading the --fps, --quality and --preset options of the video.
#include <cctype>
#include <numeric>

#include "programs/glimt-capture/video_writer.h"

namespace {

// Digits only, at most `limit` of them; false for none or too many.
bool ReadDigits(const std::string& text, std::size_t& at, int64_t& value, int& count, int limit) {
  value = 0;
  count = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    if (++count > limit) return false;
    value = value * 10 + (text[at++] - '0');
  }
  return count > 0;
}

}  // namespace

bool ParseFrameRate(const std::string& text, FrameRate& rate, std::string& error) {
  // Kept exact: a decimal is read as the fraction it writes, so 70.086 is the refresh rate.
  int64_t num = 0, den = 1, part = 0;
  int digits = 0;
  std::size_t at = 0;
  bool ok = ReadDigits(text, at, num, digits, 9);
  if (ok && at < text.size() && text[at] == '.') {
    ++at;
    ok = ReadDigits(text, at, part, digits, 6);
    for (int i = 0; i < digits; ++i) {
      num *= 10;
      den *= 10;
    }
    num += part;
  } else if (ok && at < text.size() && text[at] == '/') {
    ++at;
    ok = ReadDigits(text, at, den, digits, 9) && den > 0;
  }
  if (!ok || at != text.size()) {
    error = "--fps takes frames a second as 60, 29.97 or 30000/1001, not '" + text + "'";
    return false;
  }
  if (num < den || num > 240 * den) {
    error = "--fps " + text + " is outside 1 to 240 frames a second";
    return false;
  }
  // The frames' time base ticks `num` times a second; an MP4 counts a run up to the capture's
  // time limit in 32 bits of those ticks, so finer rates are refused here, not after the run.
  constexpr int64_t kMostTicks = 1000000;
  const int64_t common = std::gcd(num, den);
  if (num / common > kMostTicks) {
    error = "--fps " + text + " is too fine for a video's time base: keep the numerator in " +
            "lowest terms to 1000000 at most, as in 30000/1001";
    return false;
  }
  rate = {num / common, den / common};
  return true;
}

bool ParseQuality(const std::string& text, int& quality, std::string& error) {
  int64_t value = 0;
  int digits = 0;
  std::size_t at = 0;
  if (!ReadDigits(text, at, value, digits, 2) || at != text.size() || value > 51) {
    error = "--quality takes a whole number from 0 (best) to 51 (smallest), not '" + text + "'";
    return false;
  }
  quality = int(value);
  return true;
}

bool ParsePreset(const std::string& text, VideoPreset& preset, std::string& error) {
  if (text == "fast") {
    preset = VideoPreset::kFast;
  } else if (text == "small") {
    preset = VideoPreset::kSmall;
  } else {
    error = "--preset takes fast or small, not '" + text + "'";
    return false;
  }
  return true;
}
