// --fit: the run made twice. The first run, in a child process of its own, writes no file:
// it feeds the encoder's first pass and counts the sound's bytes, and leaves what it learned
// in a scratch directory; the second run, the real one, encodes at the bitrate that fits.
// The emulation is the same both times, so the two passes see the same pictures.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "programs/glimt-capture/command_line.h"

// Removes the scratch directory `dir` and what it holds.
void RemovePassDirectory(const std::string& dir);

// The scratch directory the two runs share, removed with what it holds when it goes.
class PassDirectory {
 public:
  PassDirectory() = default;
  ~PassDirectory();
  PassDirectory(const PassDirectory&) = delete;
  PassDirectory& operator=(const PassDirectory&) = delete;
  bool Create(std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `run` as the first pass of `options` in a child process (its console lines unshown,
// the video's only output), then sets `options` up for the second. The exit code to end with
// when the first pass did not finish (a stop signal, a failure), or -1 to go on.
int RunFirstPass(ToolOptions& options, const PassDirectory& dir,
                 const std::function<int(const ToolOptions&)>& run,
                 const std::atomic<bool>& stop_requested);
