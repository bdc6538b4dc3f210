// The files a capture run writes (--video, --log, --wav, --frames, --still): checked before the
// run, opened under their temporary names, fed with what the capture machine hands on, and
// finished whole when the run is over. A failure is one line on standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/capture/capture_machine.h"
#include "programs/glimt-capture/command_line.h"
#include "programs/glimt-capture/folder_lock.h"
#include "programs/glimt-capture/frame_writer.h"
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/progress.h"
#include "programs/glimt-capture/video_writer.h"
#include "programs/glimt-capture/wav_writer.h"

// Checks every output of `options` without touching anything; false with one line saying
// why for the first that cannot be written.
bool CheckOutputs(const ToolOptions& options, std::string& error);

class CaptureOutputs {
 public:
  explicit CaptureOutputs(const ToolOptions& options);
  CaptureOutputs(const CaptureOutputs&) = delete;
  CaptureOutputs& operator=(const CaptureOutputs&) = delete;

  // Creates every output's temporary file (a pipe waits for its reader until `stop`); false
  // with one line saying why.
  bool Open(const std::atomic<bool>* stop, std::string& error);
  bool WantsSound() const { return video_ || !options_.wav_path.empty(); }
  // The outputs a progress line is worth showing for.
  bool TakeLong() const { return video_ || frames_ || !options_.wav_path.empty(); }

  void Event(const pc::CaptureEvent& event);
  void Refresh(const pc::Picture& picture, uint64_t index);
  // Sound frames of the output opened at emulated time `output_start`.
  void Sound(const float* frames, std::size_t count, uint32_t rate, int channels,
             double output_start);

  // Finishes every output of a run of `refreshes` refreshes; what was written goes to
  // `written`. False when any failed, each failure said in one line.
  bool Finish(uint64_t refreshes, std::vector<WrittenFile>& written);
  // After a run that ended with the error `code` (the program's, or the run's time limit): no
  // output takes its name, the earlier files stay, and one line says which.
  void Abandon(int code);

 private:
  void Failed(const std::string& why);
  bool CommitStill(std::string& error);

  const ToolOptions& options_;
  std::unique_ptr<VideoWriter> video_;
  OutputFile log_;
  int log_error_ = 0;  // the log's first failed write, kept for the end
  WavWriter wav_;
  FolderLock frames_lock_;
  std::unique_ptr<FramePool> frames_;
  bool still_taken_ = false;
  std::vector<uint8_t> still_png_;  // written at the end, with the other files
  bool failed_ = false;
};
