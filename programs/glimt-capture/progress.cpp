#include "programs/glimt-capture/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>

#include "scenes/scenes.h"
#include "shell/module_image.h"
#include "shell/show_start.h"

namespace {

using Clock = std::chrono::steady_clock;

// A terminal is redrawn four times a second; a log gets a line every five seconds.
constexpr auto kTerminalEvery = std::chrono::milliseconds(250);
constexpr auto kLogEvery = std::chrono::seconds(5);

// The time constant of the time left's smoothing: ten seconds, or half the time left when that
// is less, so that near the end of a run (and all through a short one) the figure is the
// estimate's, which is then near enough right.
constexpr double kSteadySeconds = 10;
constexpr double kPaceSeconds = 1;  // the least wall time the pace is measured over
double SteadySeconds(double estimate) { return std::clamp(estimate / 2, 0.05, kSteadySeconds); }

}  // namespace

double TimeLeft::Update(double wall, double estimate) {
  if (!started_) {
    started_ = true;
    left_ = estimate;
  } else {
    const double elapsed = std::max(0.0, wall - wall_);
    left_ = std::max(0.0, left_ - elapsed);
    left_ += (estimate - left_) * (1 - std::exp(-elapsed / SteadySeconds(estimate)));
  }
  wall_ = wall;
  return left_;
}

Progress::Progress(bool enabled, double total_seconds)
    : enabled_(enabled), terminal_(isatty(STDERR_FILENO) == 1), total_(total_seconds),
      start_(Clock::now()), next_draw_(start_ + (terminal_ ? kTerminalEvery : kLogEvery)) {}

double Progress::WallSeconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

void Progress::Update(double emulated_seconds, uint64_t frames) {
  if (!enabled_) return;
  if (!counting_) {
    // The speed for the time left is taken from the first refresh on: the start-up before it
    // (the encoders opening) would make a short run's first estimates far too long.
    counting_ = true;
    counting_from_wall_ = WallSeconds();
    counting_from_emulated_ = emulated_seconds;
  }
  const auto now = Clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + (terminal_ ? kTerminalEvery : kLogEvery);
  Draw(emulated_seconds, frames);
}

void Progress::Draw(double emulated_seconds, uint64_t frames) {
  const double wall = WallSeconds();
  const double speed = wall > 0 ? emulated_seconds / wall : 0;
  const double total = std::max(total_, emulated_seconds);
  char line[160];
  int n = std::snprintf(line, sizeof line, "glimt-capture: %s of %s, %llu frames, %.1fx real time",
                        FormatDuration(emulated_seconds).c_str(), FormatDuration(total).c_str(),
                        static_cast<unsigned long long>(frames), speed);
  // No time left until the pace has a second behind it: over less, the pipeline's first
  // filling makes it say several times too long.
  const double counted = wall - counting_from_wall_;
  const double pace =
      counted >= kPaceSeconds ? (emulated_seconds - counting_from_emulated_) / counted : 0;
  if (pace > 0 && n > 0 && n < int(sizeof line))
    std::snprintf(line + n, sizeof line - n, ", %s left",
                  FormatDuration(std::ceil(left_.Update(wall, (total - emulated_seconds) / pace)))
                      .c_str());
  if (terminal_) {
    std::fprintf(stderr, "\r%s\x1b[K", line);
    shown_ = true;
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
  std::fflush(stderr);
}

void Progress::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

double ShowSeconds(int first_scene) {
  try {
    openmpt::module song(ModuleImage, kModuleImageSize);
    const SceneCue& last = kSceneCues[5];
    // The show ends when the song reaches the last scene's cue.
    const double end = song.set_position_order_row(last.order, last.row);
    double start = 0;
    if (first_scene > 1) {
      const SongPosition from = ShowStartPosition(first_scene);
      start = song.set_position_order_row(from.order, from.row);
    }
    return std::max(0.0, end - start);
  } catch (...) {
    return 0;  // unknown: the line shows what has been done only
  }
}

std::string FormatDuration(double seconds) {
  // Rounded to tenths first, so that 59.97 s is 1:00.0, never 0:60.0; held within what the
  // count of tenths can take.
  constexpr double kMostTenths = 9e18;
  const double tenths = std::round(std::clamp(seconds * 10, 0.0, kMostTenths));
  const uint64_t count = std::isnan(tenths) ? 0 : uint64_t(tenths);
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                static_cast<unsigned long long>(count / 600),
                static_cast<unsigned long long>(count % 600 / 10),
                static_cast<unsigned long long>(count % 10));
  return text;
}

std::string FormatBytes(uint64_t bytes) {
  char text[32];
  if (bytes < 1000 * 1000) std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
  else if (bytes < 1000ull * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
  else std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
  return text;
}

std::string SummaryLine(const std::vector<WrittenFile>& files, double emulated_seconds,
                        uint64_t frames, double wall_seconds) {
  std::string line = "glimt-capture: wrote ";
  for (std::size_t i = 0; i < files.size(); ++i)
    line += (i ? ", " : "") + files[i].name + " (" + files[i].size + ")";
  char tail[128];
  std::snprintf(tail, sizeof tail, ": %s, %llu frames in %s (%.1fx real time)",
                FormatDuration(emulated_seconds).c_str(), static_cast<unsigned long long>(frames),
                FormatDuration(wall_seconds).c_str(),
                wall_seconds > 0 ? emulated_seconds / wall_seconds : 0.0);
  return line + tail;
}
