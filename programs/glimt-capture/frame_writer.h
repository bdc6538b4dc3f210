// --frames: every refresh as a PNG file of the picture as shown, written on a small pool of
// threads beside the emulation so that the run waits for the disk only when the pool falls behind.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture/compose.h"
#include "programs/glimt-capture/bounded_queue.h"

// The file name of refresh `index` in `dir`: DIR/000123.png.
std::string FramePath(const std::string& dir, uint64_t index);

// True for a name the tool writes in a frames directory: 000123.png, or one of its temporary
// files (this tool's, or the plain 000123.png.part of earlier versions).
bool IsFrameName(const std::string& name);

// A directory for the frames is new, empty, or holds only frames of an earlier run (and their
// temporary files), so that what it holds afterwards is this run's frames and nothing else.
// Checks that without touching anything; false with one line saying why.
bool CheckFramesDirectory(const std::string& dir, std::string& error);
// Creates the directory, or removes the earlier run's frames from it.
bool PrepareFramesDirectory(const std::string& dir, std::string& error);

class FramePool {
 public:
  // `threads` writers; at most `queue_limit` pictures wait, after which Add waits for room.
  FramePool(std::string dir, int threads, std::size_t queue_limit);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Queues refresh `index`; false once a write has failed (nothing more is queued then).
  bool Add(const pc::Picture& picture, uint64_t index);
  // Waits for every queued frame; false with the first failure's reason in `error`.
  bool Finish(std::string& error);

 private:
  struct Job {
    pc::Picture picture;
    uint64_t index;
  };
  void Work();
  // One frame under its temporary name, renamed into place when whole.
  static bool WriteFrame(const std::string& path, const pc::ComposedPicture& shown,
                         std::vector<uint8_t>& png, std::string& error);

  bool Failed();

  std::string dir_;
  BoundedQueue<Job> jobs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::string error_;  // the first failure
};
