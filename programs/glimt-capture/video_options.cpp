// Reading the --fps, --quality and --preset options of the video.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "pc/pc.h"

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

bool ParseFitSize(const std::string& text, uint64_t& bytes, std::string& error) {
  struct Unit {
    const char* suffix;
    uint64_t bytes;
  };
  static constexpr Unit kUnits[] = {
      {"", 1},           {"B", 1},           {"k", 1000},        {"kB", 1000},
      {"K", 1000},       {"KB", 1000},       {"M", 1000000},     {"MB", 1000000},
      {"G", 1000000000}, {"GB", 1000000000}, {"KiB", 1 << 10},   {"Ki", 1 << 10},
      {"MiB", 1 << 20},  {"Mi", 1 << 20},    {"GiB", 1u << 30},  {"Gi", 1u << 30},
  };
  const std::size_t digits = text.find_first_not_of("0123456789.");
  const std::string number = text.substr(0, digits);
  const std::string suffix = digits == std::string::npos ? "" : text.substr(digits);
  char* end = nullptr;
  const double value = number.empty() ? -1 : std::strtod(number.c_str(), &end);
  for (const Unit& unit : kUnits) {
    if (suffix != unit.suffix || value <= 0 || *end != '\0') continue;
    const double total = std::floor(value * double(unit.bytes));
    if (total < 1 || total > 1e15) break;
    bytes = uint64_t(total);
    return true;
  }
  error = "--fit takes a size such as 10M, 25MB, 8MiB or a number of bytes, not '" + text + "'";
  return false;
}

namespace {

bool ParseSeconds(const std::string& text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && *end == '\0' &&
         std::isfinite(seconds) && seconds >= 0;
}

}  // namespace

bool ParseFromPoint(const std::string& text, RunPoint& point, std::string& error) {
  if (text == "show") {
    point = {RunPoint::Kind::kShow, 0};
    return true;
  }
  double seconds = 0;
  if (!ParseSeconds(text, seconds)) {
    error = "--from takes emulated seconds or show, not '" + text + "'";
    return false;
  }
  point = {RunPoint::Kind::kSeconds, seconds};
  return true;
}

bool ParseToPoint(const std::string& text, RunPoint& point, std::string& error) {
  if (text == "show" || text == "end") {
    point = {text == "show" ? RunPoint::Kind::kShow : RunPoint::Kind::kEnd, 0};
    return true;
  }
  double seconds = 0;
  if (!ParseSeconds(text, seconds) || seconds <= 0) {
    error = "--to takes emulated seconds after 0, show or end, not '" + text + "'";
    return false;
  }
  point = {RunPoint::Kind::kSeconds, seconds};
  return true;
}

// A millionth of a refresh either way counts as on it, so that a time written to the last
// digit it was printed with finds its refresh.
uint64_t FirstRefreshFrom(double seconds) {
  return uint64_t(std::ceil(seconds * pc::kRefreshRate - 1e-6));
}

uint64_t EndRefreshAt(double seconds) {
  return uint64_t(std::floor(seconds * pc::kRefreshRate + 1e-6));
}
