#include "programs/glimt-capture/scene_statistics.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kCopyTimingEvery = 35;  // refreshes: twice an emulated second

// Source and destination lie 64 KB apart, as the scene heap lays frames out.
constexpr std::size_t kFrame = 64000, kApart = 65536;
constexpr int kCopies = 20;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

SceneStatistics::SceneStatistics(bool time_copies)
    : time_copies_(time_copies),
      mark_(ProcessorSeconds()),
      copy_memory_(time_copies ? 2 * kApart : 0, 0x5A) {}

double SceneStatistics::ProcessorSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void SceneStatistics::SceneStarted(int scene, double emulated_seconds) {
  scene_ = scene;
  scenes_[scene].start = emulated_seconds;
  RefreshStarted();
}

void SceneStatistics::SceneEnded(double emulated_seconds) {
  scenes_[scene_].end = emulated_seconds;
  scene_ = 0;
}

void SceneStatistics::RefreshEnded() {
  if (scene_ == 0) return;
  Scene& s = scenes_[scene_];
  s.frames++;
  s.cpu.push_back(ProcessorSeconds() - mark_ - excluded_);
  if (time_copies_ && s.frames % kCopyTimingEvery == 1) s.copy.push_back(FrameCopySeconds());
}

void SceneStatistics::RefreshStarted() {
  mark_ = ProcessorSeconds();
  excluded_ = 0;
}

// Processor seconds for one copy of a 64000-byte frame, the program's CopyScreen, timed as a
// short batch now. Timed all through a run, beside the scenes, it lets their figures be read
// as multiples of it, which the host's load and speed change far less than absolute times.
double SceneStatistics::FrameCopySeconds() {
  uint8_t* from = copy_memory_.data();
  uint8_t* to = copy_memory_.data() + kApart;
  const double start = ProcessorSeconds();
  for (int i = 0; i < kCopies; ++i) {
    std::memcpy(to, from, kFrame);
    asm volatile("" : : "r"(to), "r"(from) : "memory");  // every copy is made
  }
  return (ProcessorSeconds() - start) / kCopies;
}

void SceneStatistics::Print() const {
  std::fputs(
      "scene  frames  emulated s  cpu/frame median ms  p99 ms  copy us  median copies"
      "  p99 copies\n",
      stderr);
  for (const auto& [n, s] : scenes_) {
    const double median = Percentile(s.cpu, 0.5), p99 = Percentile(s.cpu, 0.99);
    const double copy = Percentile(s.copy, 0.5);
    std::fprintf(stderr, "%5d  %6llu  %10.2f  %20.3f  %6.3f  %7.2f  %13.0f  %10.0f\n", n,
                 static_cast<unsigned long long>(s.frames), s.end - s.start, median * 1e3,
                 p99 * 1e3, copy * 1e6, copy > 0 ? median / copy : 0.0,
                 copy > 0 ? p99 / copy : 0.0);
  }
}
