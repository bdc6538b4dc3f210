// The capture's progress on standard error while it writes files: one line redrawn in place a
// few times a second on a terminal, a plain line every few seconds otherwise; and the sizes and
// times the summary line is made of.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The time left, steadied: the estimate from the speed so far jumps as scenes of different cost
// pass, so the figure shown counts down with the wall clock and moves toward each new estimate
// by a share that grows with the time since the last one (half of the way in about 7 s, and
// sooner when little is left).
class TimeLeft {
 public:
  // The figure to show at `wall` seconds for a fresh `estimate` of the seconds left.
  double Update(double wall, double estimate);

 private:
  bool started_ = false;
  double wall_ = 0, left_ = 0;
};

class Progress {
 public:
  // `total_seconds`: the emulated length the run is expected to reach (0: unknown).
  Progress(bool enabled, double total_seconds);
  // Called for every refresh; draws only when it is time to.
  void Update(double emulated_seconds, uint64_t frames);
  // Takes the line off the terminal before other output; the next draw puts it back.
  void Clear();
  double WallSeconds() const;

 private:
  void Draw(double emulated_seconds, uint64_t frames);

  bool enabled_, terminal_;
  double total_;
  std::chrono::steady_clock::time_point start_, next_draw_;
  bool shown_ = false;
  bool counting_ = false;  // the pace for the time left is measured from the first refresh
  double counting_from_wall_ = 0, counting_from_emulated_ = 0;
  TimeLeft left_;
};

// The emulated length of the show from scene `first_scene` to the end of the song's last cue.
double ShowSeconds(int first_scene);

std::string FormatDuration(double seconds);  // 2:18.0
std::string FormatBytes(uint64_t bytes);     // 45.2 MB

// "wrote show.mp4 (45.2 MB), song.wav (26.6 MB): 2:18.0, 9671 frames in 0:12.3 (11.2x real time)"
struct WrittenFile {
  std::string name;
  std::string size;  // "45.2 MB", "9671 PNG files"
};
std::string SummaryLine(const std::vector<WrittenFile>& files, double emulated_seconds,
                        uint64_t frames, double wall_seconds);
