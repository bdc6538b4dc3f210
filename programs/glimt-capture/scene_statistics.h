// --stats: frames, emulated seconds and the emulation's processor time per refresh for each
// scene, without the time spent writing files, and the same figures as multiples of one copy
// of a 64000-byte frame, timed beside them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class SceneStatistics {
 public:
  // `time_copies`: time the frame copy too (only --stats prints it).
  explicit SceneStatistics(bool time_copies);

  void SceneStarted(int scene, double emulated_seconds);
  void SceneEnded(double emulated_seconds);
  // Ends the refresh's count: its processor time so far is the scene's (outside any scene,
  // nothing is kept).
  void RefreshEnded();
  // Starts the next refresh's count, after the refresh's pictures were handed on.
  void RefreshStarted();
  // Runs `write` with its processor time left out of the refresh's.
  template <class Write>
  void Excluding(Write&& write) {
    const double start = ProcessorSeconds();
    write();
    excluded_ += ProcessorSeconds() - start;
  }

  // The table, on standard error.
  void Print() const;

  // The emulation's own processor time: the writer threads are not counted.
  static double ProcessorSeconds();

 private:
  struct Scene {
    uint64_t frames = 0;
    double start = 0, end = 0;
    std::vector<double> cpu;
    std::vector<double> copy;  // a frame copy's time, taken every so many refreshes
  };
  double FrameCopySeconds();

  bool time_copies_;
  std::map<int, Scene> scenes_;
  int scene_ = 0;  // 0: between scenes
  double mark_ = 0, excluded_ = 0;
  std::vector<uint8_t> copy_memory_;
};
