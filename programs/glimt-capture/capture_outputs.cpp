#include "programs/glimt-capture/capture_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "programs/glimt-capture/event_log.h"
#include "programs/glimt-capture/still_picture.h"

namespace {

// Threads for writing files beside the emulation: a few, leaving the rest of the machine alone.
int WriterThreads() { return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u)); }

constexpr std::size_t kFramesWaiting = 16;

}  // namespace

bool CheckOutputs(const ToolOptions& o, std::string& error) {
  if (!o.module_path.empty())
    return CheckOutputPath("--write-module", o.module_path, OutputKind::kSeekable, error);
  if (!o.video_path.empty() && !VideoWriter::Check(o.video_path, o.video, error)) return false;
  if (!o.video_path.empty() &&
      !CheckOutputPath("--video", o.video_path, VideoOutputKind(o.video_path), error))
    return false;
  if (!o.wav_path.empty() && !CheckOutputPath("--wav", o.wav_path, OutputKind::kSeekable, error))
    return false;
  if (!o.still_path.empty() &&
      !CheckOutputPath("--still", o.still_path, OutputKind::kSeekable, error))
    return false;
  if (!o.log_path.empty() && !CheckOutputPath("--log", o.log_path, OutputKind::kStream, error))
    return false;
  if (!o.frames_dir.empty() && !CheckFramesDirectory(o.frames_dir, error)) return false;
  return true;
}

CaptureOutputs::CaptureOutputs(const ToolOptions& options) : options_(options) {}

bool CaptureOutputs::Open(const std::atomic<bool>* stop, std::string& error) {
  const ToolOptions& o = options_;
  if (!o.video_path.empty()) {
    video_ = std::make_unique<VideoWriter>();
    if (!video_->Open(o.video_path, o.video, error, stop)) return false;
  }
  if (!o.log_path.empty() && !log_.Create(o.log_path, OutputKind::kStream, error, stop))
    return false;
  if (!o.wav_path.empty() && !wav_.Open(o.wav_path, error)) return false;
  if (!o.frames_dir.empty()) {
    if (!PrepareFramesDirectory(o.frames_dir, error)) return false;
    frames_ = std::make_unique<FramePool>(o.frames_dir, WriterThreads(), kFramesWaiting);
  }
  return true;
}

void CaptureOutputs::Failed(const std::string& why) {
  SayLine(why);
  failed_ = true;
}

void CaptureOutputs::Event(const pc::CaptureEvent& event) {
  if (video_ && event.kind == pc::CaptureEvent::Kind::SceneStarted)
    video_->ShowStarted(event.refresh);
  if (!log_.IsOpen() || log_error_ != 0) return;
  const std::string line = EventJson(event) + '\n';  // whole lines, always
  if (!log_.Write(line.data(), line.size())) log_error_ = errno;
}

void CaptureOutputs::Refresh(const pc::Picture& picture, uint64_t index) {
  if (frames_) frames_->Add(picture, index);  // after a failure it drops them; Finish says why
  if (video_) video_->AddPicture(picture, index);
  // The refresh on screen at --still-at: the first to end after it.
  if (!options_.still_path.empty() && !still_written_ &&
      double(index + 1) / pc::kRefreshRate > options_.still_at) {
    still_written_ = true;
    std::string error;
    if (!WriteStillPicture(options_.still_path, picture, options_.still_size, error)) Failed(error);
  }
}

void CaptureOutputs::Sound(const float* frames, std::size_t count, uint32_t rate, int channels,
                           double output_start) {
  wav_.Write(frames, count, rate, channels);
  if (video_) video_->AddSound(frames, count, rate, channels, output_start);
}

bool CaptureOutputs::Finish(uint64_t refreshes, std::vector<WrittenFile>& written) {
  const ToolOptions& o = options_;
  std::string error;
  if (frames_ && !frames_->Finish(error)) Failed(error);
  if (video_) {
    VideoSummary summary;
    const bool first_pass = o.video.fit_pass.pass == 1;  // writes no file, only what it learned
    if (!video_->Finish(summary, error)) Failed(error);
    else if (!first_pass) written.push_back({o.video_path, FormatBytes(summary.bytes)});
  }
  if (!wav_.Close(error)) Failed(error);
  if (log_.IsOpen()) {
    if (log_error_ != 0) {
      log_.Discard();
      Failed(CannotWrite(o.log_path, log_error_));
    } else if (!log_.Commit(error)) {
      Failed(error);
    }
  }
  if (!o.wav_path.empty() && !failed_) {
    struct stat st;
    const bool sized = ::stat(o.wav_path.c_str(), &st) == 0;
    written.push_back({o.wav_path, sized ? FormatBytes(uint64_t(st.st_size)) : "?"});
  }
  if (!o.still_path.empty() && !still_written_) {
    char at[32];
    std::snprintf(at, sizeof at, "%g", o.still_at);
    Failed(std::string("the run ended before --still-at ") + at + " s: " + o.still_path +
           " not written");
  }
  if (!o.still_path.empty() && still_written_ && !failed_)
    written.push_back({o.still_path, "1 picture"});
  if (frames_ && !failed_)
    written.push_back({o.frames_dir, std::to_string(refreshes) + " PNG files"});
  return !failed_;
}
