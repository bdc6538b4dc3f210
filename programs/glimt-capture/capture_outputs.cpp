/*
 * Checks where a run's outputs would land, then passes events, pictures and sound on to the
 * writers and closes them all. CheckOutputs belongs before the run and Open before the first
 * Event, Refresh or Sound; the run then ends in Finish, or in Abandon after an error. Failures
 * during the run don't stop it: they set failed_ or log_error_, and Finish reports the outcome.
 * The still is the one output held in memory until the end, so Open has nothing to create for it.
 */
#include "programs/glimt-capture/capture_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "programs/glimt-capture/event_log.h"
#include "programs/glimt-capture/still_picture.h"

namespace {

// Threads for writing files beside the emulation: a few, leaving the rest of the machine alone.
int WriterThreads() { return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u)); }

constexpr std::size_t kFramesWaiting = 16;

// Where an output lands: the file its name stands for, through links and "..", and the file
// itself when it is there already.
struct Place {
  // The path stays as typed for the messages; comparisons use the resolved name.
  std::string option, path;
  std::filesystem::path name;
  bool exists = false;
  // Device and inode mean something only while exists is true.
  dev_t device = 0;
  ino_t inode = 0;
};

Place PlaceOf(const std::string& option, const std::string& path) {
  Place place{option, path, {}};
  struct stat st;
  if (NamesStandardOutput(path)) {
    place.name = "/dev/stdout";
    // The fixed name makes two outputs to standard output match each other. The device and inode
    // also catch a shell redirect, such as the log on standard output sent into the very file that
    // --wav names.
    place.exists = ::fstat(STDOUT_FILENO, &st) == 0;
  } else {
    std::error_code ignored;
    place.name = std::filesystem::weakly_canonical(FinalName(path), ignored);
    // weakly_canonical gives an empty path on an error; the absolute path is then the next best
    // name to compare.
    if (place.name.empty()) place.name = std::filesystem::absolute(path, ignored);
    place.exists = ::stat(path.c_str(), &st) == 0;
  }
  if (place.exists) {
    place.device = st.st_dev;
    place.inode = st.st_ino;
  }
  return place;
}

// The names catch two outputs that don't exist yet, the device and inode one existing file under
// two names, such as hard links. An inode number is unique only within its device, so both must
// match.
bool SameFile(const Place& a, const Place& b) {
  return a.name == b.name || (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

// Two outputs naming one file would leave only the one finished last; an output in the frames
// folder would be taken for a stranger among the frames.
bool CheckPlaces(const ToolOptions& o, std::string& error) {
  std::vector<Place> places;
  const std::pair<const char*, const std::string*> files[] = {{"--video", &o.video_path},
                                                              {"--wav", &o.wav_path},
                                                              {"--still", &o.still_path},
                                                              {"--log", &o.log_path}};
  for (const auto& [option, path] : files)
    if (!path->empty()) places.push_back(PlaceOf(option, *path));
  for (std::size_t i = 0; i < places.size(); ++i)
    for (std::size_t j = i + 1; j < places.size(); ++j)
      if (SameFile(places[i], places[j])) {
        error = std::string(places[i].option) + " " + places[i].path + " and " + places[j].option +
                " " + places[j].path + " name one file: give each its own";
        return false;
      }
  if (o.frames_dir.empty()) return true;
  std::error_code ignored;
  // Only files directly in the folder are refused: with --frames out, out/a.wav is an error and
  // out/sub/a.wav passes. Both sides are resolved, so a link to the folder is seen through.
  const std::filesystem::path frames = std::filesystem::weakly_canonical(o.frames_dir, ignored);
  for (const Place& place : places)
    if (!frames.empty() && place.name.parent_path() == frames) {
      error = place.option + " " + place.path + " lies in the --frames folder " + o.frames_dir +
              ": give it another folder";
      return false;
    }
  return true;
}

}  // namespace

bool CheckOutputs(const ToolOptions& o, std::string& error) {
  // With --write-module the module's path is the only one checked.
  if (!o.module_path.empty())
    return CheckOutputPath("--write-module", o.module_path, OutputKind::kStream, error);
  // A bare "-" has no extension to choose the container by, so it gets its own message before the
  // general checks.
  if (o.video_path == "-") {
    error = "--video -: name the container for standard output: -.mkv or -.webm";
    return false;
  }
  if (!o.video_path.empty() && !VideoWriter::Check(o.video_path, o.video, error)) return false;
  if (!o.video_path.empty() &&
      !CheckOutputPath("--video", o.video_path, VideoOutputKind(o.video_path), error))
    return false;
  if (!o.wav_path.empty() && !CheckOutputPath("--wav", o.wav_path, OutputKind::kSeekable, error))
    return false;
  if (!o.still_path.empty() && !CheckOutputPath("--still", o.still_path, OutputKind::kWhole, error))
    return false;
  if (!o.log_path.empty() && !CheckOutputPath("--log", o.log_path, OutputKind::kStream, error))
    return false;
  if (o.frames_dir == "-") {
    error =
        "--frames -: standard output takes only the log, a .mkv or .webm video and the song; "
        "give a directory";
    return false;
  }
  if (!o.frames_dir.empty() && !CheckFramesDirectory(o.frames_dir, error)) return false;
  return CheckPlaces(o, error);
}

// Only a reference to the options is kept, so they must outlive this object.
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
    // Locked before its earlier frames go, or just after it is made.
    const bool existed = ::access(o.frames_dir.c_str(), F_OK) == 0;
    // When the lock is refused, Open returns before PrepareFramesDirectory has touched the folder.
    if (existed && !frames_lock_.Take("--frames", o.frames_dir, error)) return false;
    if (!PrepareFramesDirectory(o.frames_dir, error)) return false;
    if (!existed && !frames_lock_.Take("--frames", o.frames_dir, error)) return false;
    frames_ = std::make_unique<FramePool>(o.frames_dir, WriterThreads(), kFramesWaiting);
  }
  return true;
}

// failed_ is never cleared: one failure, even in the middle of the run, makes Finish return false.
void CaptureOutputs::Failed(const std::string& why) {
  SayLine(why);
  failed_ = true;
}

void CaptureOutputs::Event(const pc::CaptureEvent& event) {
  // The video learns of the scene's start before the log is considered, so it works without --log
  // too.
  if (video_ && event.kind == pc::CaptureEvent::Kind::SceneStarted)
    video_->ShowStarted(event.refresh);
  // After the first failed write later events are dropped, so log_error_ keeps the errno of the
  // first failure.
  if (!log_.IsOpen() || log_error_ != 0) return;
  const std::string line = EventJson(event) + '\n';  // whole lines, always
  if (!log_.Write(line.data(), line.size())) log_error_ = errno;
}

void CaptureOutputs::Refresh(const pc::Picture& picture, uint64_t index) {
  if (frames_) frames_->Add(picture, index);  // after a failure it drops them; Finish says why
  if (video_) video_->AddPicture(picture, index);
  // The refresh on screen at --still-at: the first to end after it.
  if (!options_.still_path.empty() && !still_taken_ &&
      double(index + 1) / pc::kRefreshRate > options_.still_at) {
    // Refresh `index` ends at (index + 1) / kRefreshRate: at 70.086 a second and --still-at 1,
    // index 69 ends at 0.999 s and index 70 at 1.013 s, so 70 is taken. The flag is set before
    // encoding, so a failed encode is reported once and not tried again on the next refresh.
    still_taken_ = true;
    if (!EncodeStillPicture(picture, options_.still_size, still_png_))
      Failed("cannot write " + options_.still_path + ": the PNG encoder failed");
  }
}

void CaptureOutputs::Sound(const float* frames, std::size_t count, uint32_t rate, int channels,
                           double output_start) {
  wav_.Write(frames, count, rate, channels);
  if (video_) video_->AddSound(frames, count, rate, channels, output_start);
}

// Each output is finished even when an earlier one failed, so one call reports all the failures.
bool CaptureOutputs::Finish(uint64_t refreshes, std::vector<WrittenFile>& written) {
  const ToolOptions& o = options_;
  std::string error;
  if (frames_ && !frames_->Finish(error)) Failed(error);
  if (video_) {
    VideoSummary summary;
    const bool first_pass = o.video.fit_pass.pass == 1;  // writes no file, only what it learned
    if (!video_->Finish(summary, error))
      Failed(error);
    else if (!first_pass)
      written.push_back({o.video_path, FormatBytes(summary.bytes)});
  }
  if (!wav_.Close(error)) Failed(error);
  if (log_.IsOpen()) {
    // A log with a failed write is discarded, never committed with lines missing.
    if (log_error_ != 0) {
      log_.Discard();
      Failed(CannotWrite(o.log_path, log_error_));
    } else if (!log_.Commit(error)) {
      Failed(error);
    }
  }
  // failed_ covers the whole run here: a failure in any output so far keeps the WAV out of the
  // list, even if its own file closed well.
  if (!o.wav_path.empty() && !failed_) {
    struct stat st;
    const bool sized = ::stat(o.wav_path.c_str(), &st) == 0;
    written.push_back({o.wav_path, sized ? FormatBytes(uint64_t(st.st_size)) : "?"});
  }
  // still_taken_ is false only when no refresh ended after --still-at. A still whose encoding
  // failed was already reported in Refresh.
  if (!o.still_path.empty() && !still_taken_) {
    char at[32];
    std::snprintf(at, sizeof at, "%g", o.still_at);
    Failed(std::string("the run ended before --still-at ") + at + " s: " + o.still_path +
           " not written");
  } else if (!still_png_.empty()) {
    if (!WriteWholeFile(o.still_path, still_png_.data(), still_png_.size(), error))
      Failed(error);
    else if (!failed_)
      written.push_back({o.still_path, "1 picture"});
  }
  if (frames_ && !failed_)
    written.push_back({o.frames_dir, std::to_string(refreshes) + " PNG files"});
  return !failed_;
}

namespace {

// True for an output written straight into standard output, a pipe or a device: what it
// streamed is gone, there is no earlier file to keep.
bool Streams(const std::string& path) {
  // stat follows links, so a link to /dev/null counts as a device. A path that doesn't exist yet
  // is no stream.
  struct stat st;
  return NamesStandardOutput(path) ||
         (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
}

}  // namespace

void CaptureOutputs::Abandon(int code) {
  const ToolOptions& o = options_;
  std::string unwritten;
  // Collects the names for the closing line, leaving out streams, for which "any earlier file
  // kept" would make no sense.
  auto count = [&unwritten](const std::string& path) {
    if (Streams(path)) return;
    unwritten += (unwritten.empty() ? "" : ", ") + path;
  };
  std::string error;
  // The error is dropped because the run has already failed and one line is to say it all.
  if (frames_) frames_->Finish(error);
  if (video_) {
    video_.reset();  // an unfinished video is removed
    count(o.video_path);
  }
  if (wav_.IsOpen()) {
    wav_.Discard();
    count(o.wav_path);
  }
  if (log_.IsOpen()) {
    log_.Discard();
    count(o.log_path);
  }
  // The still is written nowhere but in Finish, so there is nothing to discard, only a name to
  // list.
  if (!o.still_path.empty()) count(o.still_path);
  std::string line = "the run ended with exit code " + std::to_string(code);
  if (!unwritten.empty()) line += ": " + unwritten + " not written, any earlier file kept";
  if (frames_)
    line += (unwritten.empty() ? ": " : "; ") + o.frames_dir + " holds the frames up to then";
  SayLine(line);
}
