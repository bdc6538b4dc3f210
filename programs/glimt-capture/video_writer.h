// --video: the run as one video file with its sound, through FFmpeg's libraries. The container
// comes from the extension: .mp4 is H.264 and AAC for sharing, .webm is VP9 or AV1 and Opus for
// pages and chats, .mkv is lossless FFV1 RGB and FLAC for keeping. The frames sit on an exact
// time base, by default one per refresh; the pictures are composed, sharply scaled and
// converted on worker threads, and encoded and written on another, with a bounded queue
// between the emulation and them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "programs/glimt-capture/output_file.h"
#include "picture/compose.h"

// The picture size of the video: a 4:3 size the pictures are sharply scaled to, or `native`,
// the text mode's own 720x400 (mode 13h rows doubled) with the 4:3 aspect stored in the file.
struct VideoSize {
  int width = 1440, height = 1080;
  bool native = false;
};

// Reads "WxH" (4:3, even sides) or "native"; false with a one-line reason.
bool ParseVideoSize(const std::string& text, VideoSize& size, std::string& error);

// Speed or size: which encoder settings (and for .webm which codec) the video gets.
enum class VideoPreset { kDefault, kFast, kSmall };

// The frames a second as an exact fraction; 0/1 is the refresh rate itself.
struct FrameRate {
  int64_t num = 0, den = 1;
};

// A point of the run for --from and --to: emulated seconds, the first scene's start, or the
// run's end at the credits line.
struct RunPoint {
  enum class Kind { kSeconds, kShow, kEnd };
  Kind kind = Kind::kSeconds;
  double seconds = 0;
};

// The two runs of --fit: the first learns what the encoder needs (and the sound's size) and
// leaves it in `dir`; the second encodes at the bitrate that fits.
struct FitPass {
  int pass = 0;  // 0: one run; 1, 2: the first or second of two
  std::string dir;
  double expected_seconds = 0;  // the stretch's length as far as it is known before the run
};

struct VideoOptions {
  VideoSize size;
  FrameRate rate;
  int quality = -1;  // 0 (best) to 51 (smallest), as x264's crf; -1: the container's default
  VideoPreset preset = VideoPreset::kDefault;
  uint64_t fit = 0;  // the whole file's most bytes (--fit), in place of a quality; 0: none
  RunPoint from{}, to{RunPoint::Kind::kEnd, 0};  // the stretch the video holds
  FitPass fit_pass;
};

// "60", "29.97", "30000/1001": 1 to 240 frames a second; false with a one-line reason.
bool ParseFrameRate(const std::string& text, FrameRate& rate, std::string& error);
// A whole number from 0 to 51; false with a one-line reason.
bool ParseQuality(const std::string& text, int& quality, std::string& error);
// "fast" or "small"; false with a one-line reason.
bool ParsePreset(const std::string& text, VideoPreset& preset, std::string& error);
// "10M", "25MB", "8MiB", "1500000": bytes, with k, M, G as powers of 1000 and Ki, Mi, Gi of
// 1024; false with a one-line reason.
bool ParseFitSize(const std::string& text, uint64_t& bytes, std::string& error);
// --from: seconds or `show`; --to: seconds, `show` or `end`. False with a one-line reason.
bool ParseFromPoint(const std::string& text, RunPoint& point, std::string& error);
bool ParseToPoint(const std::string& text, RunPoint& point, std::string& error);
// The stretch's refreshes on refresh boundaries: from the first that starts at or after
// `seconds`, and up to the one that ends at or before it (the refresh after that returned).
uint64_t FirstRefreshFrom(double seconds);
uint64_t EndRefreshAt(double seconds);

struct VideoSummary {
  uint64_t frames = 0;  // one per refresh
  uint64_t bytes = 0;   // the file's size
  double seconds = 0;   // the picture's duration
};

// How the video's file is written: an MP4 only to a regular file, Matroska also into a pipe.
OutputKind VideoOutputKind(const std::string& path);

class VideoWriter {
 public:
  struct Impl;

  VideoWriter();
  ~VideoWriter();  // an unfinished file is removed
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Checks the extension, the options against it and that its encoders are there; false with
  // a one-line reason.
  static bool Check(const std::string& path, const VideoOptions& options, std::string& error);
  // Chooses the container by the extension, checks that its encoders are there and creates the
  // file's temporary file (a pipe waits for its reader until `stop`); false with a one-line
  // reason.
  bool Open(const std::string& path, const VideoOptions& options, std::string& error,
            const std::atomic<bool>* stop = nullptr);
  // Queues refresh `index` (waits while the queue is full). Each frame shows the refresh on
  // screen at its time: a refresh the machine skipped shows the picture before it again, and
  // at a lower frame rate than the refresh rate some refreshes are shown by no frame.
  void AddPicture(const pc::Picture& picture, uint64_t index);
  // The first scene began during refresh `index`: where --from show starts, or --to show ends.
  void ShowStarted(uint64_t index);
  // Queues sound frames of the output opened at emulated time `output_start`.
  void AddSound(const float* frames, std::size_t count, uint32_t rate, int channels,
                double output_start);
  // Encodes what is queued, pads or trims the sound to the picture's length, closes the file
  // and renames it into place; false with a one-line reason (the temporary file is then
  // removed, and an earlier file of the name stays as it was).
  bool Finish(VideoSummary& summary, std::string& error);

 private:
  std::unique_ptr<Impl> impl_;
};
