// The video's threads: the emulation queues refreshes and sound; a few workers convert the
// pictures side by side, and one writer takes pictures and sound back in the order they were
// made, to encode and write them. A bounded queue between them makes the emulation wait only
// when the encoder falls behind.
#pragma once

#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "programs/glimt-capture/audio_track.h"
#include "programs/glimt-capture/bounded_queue.h"
#include "programs/glimt-capture/frame_converter.h"

// The writer's side: what is done with each converted picture and each block of sound.
class PipelineSink {
 public:
  virtual ~PipelineSink() = default;
  // A converted refresh (null when there was no memory for it).
  virtual void WritePicture(FramePtr frame, uint64_t index) = 0;
  virtual void WriteSound(const SoundBlock& block) = 0;
  // Once true, the rest is drained unwritten.
  virtual bool Failed() const = 0;
};

class EncodePipeline {
 public:
  // Starts the workers, each with its own copy of `converter`, and the writer feeding `sink`.
  EncodePipeline(const FrameConverter& converter, PipelineSink& sink);
  ~EncodePipeline() { Finish(); }
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;

  // Queues refresh `index`; waits while the queue is full.
  void AddPicture(const pc::Picture& picture, uint64_t index);
  void AddSound(SoundBlock block);
  // Waits until everything queued is written (or drained after a failure).
  void Finish();

 private:
  struct Step {
    std::future<FramePtr> frame;  // a picture's, or
    uint64_t index = 0;
    std::optional<SoundBlock> sound;  // sound
  };
  struct Conversion {
    pc::Picture picture;
    std::promise<FramePtr> frame;
  };
  void Convert(FrameConverter converter);
  void Write();

  PipelineSink& sink_;
  BoundedQueue<Step> steps_;
  BoundedQueue<Conversion> conversions_;  // never fuller than steps_
  std::vector<std::thread> workers_;
  std::thread writer_;
};
