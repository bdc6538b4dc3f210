#include "programs/glimt-capture/video_writer.h"

#include <mutex>
#include <optional>

#include "programs/glimt-capture/audio_track.h"
#include "programs/glimt-capture/encode_pipeline.h"
#include "programs/glimt-capture/frame_converter.h"
#include "programs/glimt-capture/video_codecs.h"
#include "programs/glimt-capture/video_muxer.h"

namespace {

// The machine's refresh rate as an exact fraction (35043/500).
AVRational RefreshRate() { return av_d2q(pc::kRefreshRate, 1 << 20); }

// Video packets that may wait for the sound's format before the file's head is written; past
// that the head is written with the usual sound format.
constexpr std::size_t kMostEarlyPackets = 2048;

}  // namespace

// The frames' timing: which frames show which refresh, and the sound kept as long as the
// pictures. Runs on the pipeline's writer thread once the file is open.
struct VideoWriter::Impl final : PipelineSink {
  // Whatever is still queued is drained unwritten.
  ~Impl() override { FailLine("abandoned"); }

  bool Open(const std::string& file, const VideoOptions& chosen, const std::atomic<bool>* stop,
            std::string& err);
  bool ChooseCodecs(const std::string& file, const VideoOptions& chosen, std::string& err);
  bool OpenVideo(std::string& err);
  bool OpenAudio(uint32_t rate, int channels, std::string& err);
  void AddPicture(const pc::Picture& picture, uint64_t index);
  bool Finish(VideoSummary& summary, std::string& err);

  // The writer thread's.
  void WritePicture(FramePtr frame, uint64_t index) override;
  void WriteSound(const SoundBlock& block) override;
  bool EncodeAgain(const AVFrame* picture, int64_t end);
  bool EncodeVideo(const AVFrame* frame);
  bool WriteVideoPacket(AVPacket* packet);
  bool WriteAudioPacket(AVPacket* packet);
  bool DrainAudio(int64_t up_to, bool final);
  // The first frame at or after refresh `index` starts: the frames from there to the next
  // refresh's show it.
  int64_t FirstFrameOf(uint64_t index) const {
    return av_rescale_rnd(int64_t(index), int64_t(rate.num) * refresh.den,
                          int64_t(rate.den) * refresh.num, AV_ROUND_UP);
  }
  // Keeps the first failure, as "cannot write PATH: WHAT" or a whole line of its own.
  void Fail(const std::string& what) { FailLine("cannot write " + path + ": " + what); }
  void FailLine(const std::string& line);
  bool Failed() const override;

  std::string path;
  EncoderSetup setup{};
  AVRational refresh{}, rate{};  // refreshes and frames a second
  // The last refresh, shown by no frame unless the next one is skipped.
  struct Held {
    pc::Picture picture;
    uint64_t index;
  };
  std::optional<Held> held;

  mutable std::mutex mutex;
  std::string error;  // the first failure

  // Freed from the bottom up: the threads first, then the encoders, then the file.
  VideoMuxer muxer;
  CodecContextPtr video;
  AVStream* video_stream = nullptr;
  AudioTrack audio;
  AVStream* audio_stream = nullptr;
  PacketPtr packet{av_packet_alloc()};
  FramePtr last_frame;     // the writer's: the picture the last frames showed
  int64_t next_index = 0;  // frames written (the next frame's number)
  BufferPoolPtr frames;
  std::unique_ptr<EncodePipeline> pipeline;
};

bool VideoWriter::Impl::Open(const std::string& file, const VideoOptions& chosen,
                             const std::atomic<bool>* stop, std::string& err) {
  path = file;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' own reports are not for the capture's user
  if (!ChooseCodecs(file, chosen, err)) return false;
  if (!muxer.Open(file, *setup.container, stop, err)) return false;
  setup.flags = muxer.EncoderFlags();
  if (!OpenVideo(err)) return false;
  frames = NewFramePool(*video);
  if (!frames || !packet) {
    err = "cannot write " + file + ": out of memory";
    return false;
  }
  // AAC and Opus take any sound resampled to 48 kHz, so the file's head is written at once;
  // FLAC keeps the mix rate, known when the program opens its sound output.
  if (setup.container->audio_rate &&
      !(OpenAudio(uint32_t(setup.container->audio_rate), 2, err) && muxer.WriteHeader(err)))
    return false;
  pipeline = std::make_unique<EncodePipeline>(FrameConverter(frames.get(), *video), *this);
  return true;
}

// The container by the extension, its codecs for the preset (there in this FFmpeg), the
// quality and the frame rate.
bool VideoWriter::Impl::ChooseCodecs(const std::string& file, const VideoOptions& chosen,
                                     std::string& err) {
  const Container* container = ContainerFor(file);
  if (!container) {
    err = "--video " + file +
          ": the name must end in .mp4 (H.264 and AAC), .webm (VP9 or AV1 and Opus) or .mkv "
          "(lossless)";
    return false;
  }
  if (container->default_quality < 0 &&
      (chosen.quality >= 0 || chosen.preset != VideoPreset::kDefault)) {
    err = "--video " + file + ": .mkv is lossless; --quality and --preset are for .mp4 and .webm";
    return false;
  }
  setup.container = container;
  setup.size = chosen.size;
  setup.preset = chosen.preset == VideoPreset::kSmall ? VideoPreset::kSmall : VideoPreset::kFast;
  setup.codec = setup.preset == VideoPreset::kSmall ? container->small : container->fast;
  setup.quality = chosen.quality >= 0 ? chosen.quality : container->default_quality;
  for (const Codec* c : {setup.codec, container->audio})
    if (!avcodec_find_encoder_by_name(c->encoder)) {
      err = std::string("cannot write ") + file + ": this FFmpeg has no " + c->name + " encoder";
      return false;
    }
  refresh = RefreshRate();
  rate = chosen.rate.num > 0 ? AVRational{int(chosen.rate.num), int(chosen.rate.den)} : refresh;
  setup.tick = av_inv_q(rate);
  return true;
}

bool VideoWriter::Impl::OpenVideo(std::string& err) {
  video = OpenVideoEncoder(setup, err);
  if (video) video_stream = muxer.AddStream(video.get());
  if (!video || !video_stream) {
    err = "cannot write " + path + ": " + (video ? "out of memory" : err);
    return false;
  }
  return true;
}

bool VideoWriter::Impl::OpenAudio(uint32_t sound_rate, int channels, std::string& err) {
  if (audio.Open(setup, sound_rate, channels, err)) audio_stream = muxer.AddStream(audio.Encoder());
  if (!audio.IsOpen() || !audio_stream) {
    err = "cannot write " + path + ": " + (audio.IsOpen() ? "out of memory" : err);
    return false;
  }
  return true;
}

void VideoWriter::Impl::FailLine(const std::string& line) {
  std::lock_guard lock(mutex);
  if (error.empty()) error = line;
}

bool VideoWriter::Impl::Failed() const {
  std::lock_guard lock(mutex);
  return !error.empty();
}

// A refresh that no frame falls within is held back, not converted: it is needed only when the
// machine skips the refreshes after it, whose frames then show it.
void VideoWriter::Impl::AddPicture(const pc::Picture& picture, uint64_t index) {
  if (held) {
    if (FirstFrameOf(held->index + 1) < FirstFrameOf(index))
      pipeline->AddPicture(held->picture, held->index);
    held.reset();
  }
  if (FirstFrameOf(index) == FirstFrameOf(index + 1)) held = Held{picture, index};
  else pipeline->AddPicture(picture, index);
}

void VideoWriter::Impl::WritePicture(FramePtr frame, uint64_t index) {
  if (!frame) {
    Fail("out of memory");
    return;
  }
  // The frames up to this refresh's start: refreshes the machine skipped, which show the
  // picture before them once more.
  const int64_t first = FirstFrameOf(index), end = FirstFrameOf(index + 1);
  if (!last_frame) next_index = first;
  if (!EncodeAgain(last_frame.get(), first)) return;
  // The frames that fall within this refresh: none, one, or more at a rate above the refresh's.
  last_frame = std::move(frame);
  if (!EncodeAgain(last_frame.get(), end)) return;
  if (audio.IsOpen()) DrainAudio(audio.SamplesFor(next_index, setup.tick), false);
}

// Encodes `picture` as every frame from the next one up to frame `end`.
bool VideoWriter::Impl::EncodeAgain(const AVFrame* picture, int64_t end) {
  for (; picture && next_index < end; ++next_index) {
    FramePtr again(av_frame_clone(picture));
    if (!again) {
      Fail("out of memory");
      return false;
    }
    again->pts = next_index;
    if (!EncodeVideo(again.get())) return false;
  }
  return true;
}

bool VideoWriter::Impl::EncodeVideo(const AVFrame* frame) {
  const int code = avcodec_send_frame(video.get(), frame);
  if (code < 0) {
    Fail(std::string(setup.codec->name) + " encoder: " + AvError(code));
    return false;
  }
  std::string err;
  const bool ok = ReceivePackets(video.get(), packet.get(),
                                 [this](AVPacket* p) { return WriteVideoPacket(p); }, err);
  if (!ok && !err.empty()) Fail(err);
  return ok;
}

bool VideoWriter::Impl::WriteVideoPacket(AVPacket* p) {
  std::string err;
  if (!muxer.Write(p, video.get(), video_stream, err)) {
    FailLine(err);
    return false;
  }
  // The head waits for the sound's format; the pictures before it wait with it, up to a point.
  if (!muxer.HeaderWritten() && muxer.Waiting() > kMostEarlyPackets &&
      !(OpenAudio(48000, 2, err) && muxer.WriteHeader(err))) {
    FailLine(err);
    return false;
  }
  return true;
}

bool VideoWriter::Impl::WriteAudioPacket(AVPacket* p) {
  std::string err;
  if (muxer.Write(p, audio.Encoder(), audio_stream, err)) return true;
  FailLine(err);
  return false;
}

bool VideoWriter::Impl::DrainAudio(int64_t up_to, bool final) {
  std::string err;
  if (audio.Encode(up_to, final, [this](AVPacket* p) { return WriteAudioPacket(p); }, err))
    return true;
  if (!err.empty()) Fail(err);
  return false;
}

void VideoWriter::Impl::WriteSound(const SoundBlock& block) {
  std::string err;
  if (!audio.IsOpen() && !(OpenAudio(block.rate, block.channels, err) && muxer.WriteHeader(err))) {
    FailLine(err);
    return;
  }
  if (!audio.Add(block, err)) {
    Fail(err);
    return;
  }
  DrainAudio(audio.SamplesFor(next_index, setup.tick), false);
}

bool VideoWriter::Impl::Finish(VideoSummary& summary, std::string& err) {
  pipeline->Finish();
  // No sound at all (the run ended in the menu): a silent track as long as the picture.
  if (!Failed() && !audio.IsOpen() && !(OpenAudio(48000, 2, err) && muxer.WriteHeader(err)))
    FailLine(err);
  if (!Failed()) {
    const int64_t end = audio.SamplesFor(next_index, setup.tick);
    std::string why;
    if (!audio.FinishAt(end, why)) Fail(why);
    // Whatever sounded after the last refresh is left out.
    else if (DrainAudio(end, true) &&
             !audio.Flush([this](AVPacket* p) { return WriteAudioPacket(p); }, why) &&
             !why.empty())
      Fail(why);
  }
  if (!Failed()) EncodeVideo(nullptr);
  if (!Failed() && !muxer.Finish(summary.bytes, err)) FailLine(err);
  if (Failed()) {
    std::lock_guard lock(mutex);
    err = error;
    return false;
  }
  summary.frames = uint64_t(next_index);
  summary.seconds = double(next_index) * av_q2d(setup.tick);
  return true;
}

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
// An unfinished file's threads stop, and its temporary file goes with the muxer.
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Check(const std::string& path, const VideoOptions& options, std::string& error) {
  Impl probe;
  return probe.ChooseCodecs(path, options, error);
}

OutputKind VideoOutputKind(const std::string& path) {
  // MP4 goes back to fill in what it wrote; Matroska and WebM can be written in one pass into
  // a pipe.
  return ContainerFor(path) == &kMp4 ? OutputKind::kSeekable : OutputKind::kStream;
}

bool VideoWriter::Open(const std::string& path, const VideoOptions& options, std::string& error,
                       const std::atomic<bool>* stop) {
  if (impl_->Open(path, options, stop, error)) return true;
  impl_ = std::make_unique<Impl>();  // nothing half-made stays
  return false;
}

void VideoWriter::AddPicture(const pc::Picture& picture, uint64_t index) {
  impl_->AddPicture(picture, index);
}

void VideoWriter::AddSound(const float* frames, std::size_t count, uint32_t rate, int channels,
                           double output_start) {
  impl_->pipeline->AddSound(
      {std::vector<float>(frames, frames + count * std::size_t(channels)), rate, channels,
       output_start});
}

bool VideoWriter::Finish(VideoSummary& summary, std::string& error) {
  const bool ok = impl_->Finish(summary, error);
  impl_ = std::make_unique<Impl>();  // frees what is left; a finished file stays
  return ok;
}
