#include "programs/glimt-capture/video_writer.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>

#include "programs/glimt-capture/audio_track.h"
#include "programs/glimt-capture/encode_pipeline.h"
#include "programs/glimt-capture/frame_converter.h"
#include "programs/glimt-capture/two_pass.h"
#include "programs/glimt-capture/video_codecs.h"
#include "programs/glimt-capture/video_muxer.h"

namespace {

// The machine's refresh rate as an exact fraction (35043/500).
AVRational RefreshRate() { return av_d2q(pc::kRefreshRate, 1 << 20); }

// Video packets that may wait for the sound's format before the file's head is written; past
// that the head is written with the usual sound format.
constexpr std::size_t kMostEarlyPackets = 2048;

// --fit aims this far under the size, so that the encoder's error lands within 5 % under it.
constexpr double kFitAim = 0.98;
// The least bitrate a picture is worth encoding at.
constexpr double kLeastVideoBitRate = 16000;

// The sound's bitrate in a container, for the size --fit leaves the picture before the run.
double SoundBitRate(const Container& container) { return &container == &kMp4 ? 192000 : 128000; }

// What the container adds to the streams' bytes: a few bytes a packet in the index or the
// blocks' heads, and the file's head (measured: MP4 8 KB and 5 a packet, WebM 4 KB and 4).
double ContainerBytes(int64_t packets) { return 4096 + 8.0 * double(packets); }

// What the first run of --fit learns, kept in its directory for the second.
struct FirstPass {
  int64_t frames = 0, audio_bytes = 0, audio_packets = 0, video_bytes = 0, bit_rate = 0;

  static std::string File(const std::string& dir) { return dir + "/first-pass"; }
  bool Save(const std::string& dir) const {
    std::ofstream out(File(dir));
    out << frames << ' ' << audio_bytes << ' ' << audio_packets << ' ' << video_bytes << ' '
        << bit_rate << '\n';
    return bool(out.flush());
  }
  bool Load(const std::string& dir) {
    std::ifstream in(File(dir));
    return bool(in >> frames >> audio_bytes >> audio_packets >> video_bytes >> bit_rate);
  }
};

std::string StretchText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string SizeText(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
  return text;
}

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
  bool ChooseBitRate(std::string& err);
  void AddPicture(const pc::Picture& picture, uint64_t index);
  void ShowStarted(uint64_t index);
  void AddSound(SoundBlock block);
  void QueueSound(SoundBlock block);
  bool Finish(VideoSummary& summary, std::string& err);
  bool FinishFirstPass(std::string& err);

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
  VideoOptions chosen;
  EncoderSetup setup{};
  AVRational refresh{}, rate{};  // refreshes and frames a second
  // The last refresh, shown by no frame unless the next one is skipped; refreshes counted
  // from the stretch's first.
  struct Held {
    pc::Picture picture;
    uint64_t index;
  };
  std::optional<Held> held;

  // The stretch: its first refresh (unknown until the show starts, for --from show) and the
  // refresh after its last; the last refresh before it, for a first refresh that was skipped.
  std::optional<uint64_t> first_refresh, end_refresh;
  std::optional<Held> before;
  bool any_picture = false, past_end = false;
  // The emulation's view of the sound: the output each block is of, how far into it the
  // block begins, and the blocks held while the stretch's start is unknown.
  double sound_output = -1;
  uint64_t sound_frames = 0;
  std::deque<SoundBlock> held_sound;
  std::size_t held_sound_frames = 0;

  // --fit: the first run's counts (the writer thread's until the pipeline is finished), and
  // VP9's first pass for its second.
  FirstPass counted;
  std::string stats_in;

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
  if (setup.pass == 1) {
    setup.flags = VideoMuxer::EncoderFlagsFor(*setup.container);  // nothing written this run
  } else {
    if (!muxer.Open(file, *setup.container, stop, err)) return false;
    setup.flags = muxer.EncoderFlags();
  }
  if (setup.pass > 0 && !ChooseBitRate(err)) return false;
  if (!OpenVideo(err)) return false;
  // The second pass's encoder has read or opened what the first left: it goes now, so that
  // nothing is left behind however this run ends.
  if (setup.pass == 2) RemovePassDirectory(chosen.fit_pass.dir);
  frames = NewFramePool(*video);
  if (!frames || !packet) {
    err = "cannot write " + file + ": out of memory";
    return false;
  }
  // AAC and Opus take any sound resampled to 48 kHz, so the file's head is written at once;
  // FLAC keeps the mix rate, known when the program opens its sound output.
  if (setup.container->audio_rate && !(OpenAudio(uint32_t(setup.container->audio_rate), 2, err) &&
                                       (setup.pass == 1 || muxer.WriteHeader(err))))
    return false;
  if (chosen.from.kind == RunPoint::Kind::kSeconds)
    first_refresh = FirstRefreshFrom(chosen.from.seconds);
  if (chosen.to.kind == RunPoint::Kind::kSeconds) end_refresh = EndRefreshAt(chosen.to.seconds);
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
      (chosen.quality >= 0 || chosen.preset != VideoPreset::kDefault || chosen.fit > 0)) {
    err = "--video " + file +
          ": .mkv is lossless; --quality, --preset and --fit are for .mp4 and .webm";
    return false;
  }
  if (chosen.fit > 0 && chosen.quality >= 0) {
    err = "--fit and --quality both set the size: give one of them";
    return false;
  }
  if (chosen.from.kind == RunPoint::Kind::kSeconds && chosen.to.kind == RunPoint::Kind::kSeconds &&
      EndRefreshAt(chosen.to.seconds) <= FirstRefreshFrom(chosen.from.seconds)) {
    err = "--to must come after --from: the stretch holds no refresh";
    return false;
  }
  if (chosen.from.kind == RunPoint::Kind::kShow && chosen.to.kind == RunPoint::Kind::kShow) {
    err = "--from show --to show holds no refresh";
    return false;
  }
  this->chosen = chosen;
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
  if (chosen.fit > 0) {
    // The stretch's length as far as it is known now: a size the sound alone fills is
    // refused before the run.
    const FitPass& fit = chosen.fit_pass;
    const double from = chosen.from.kind == RunPoint::Kind::kSeconds ? chosen.from.seconds : 0;
    const double to =
        chosen.to.kind == RunPoint::Kind::kSeconds ? chosen.to.seconds : fit.expected_seconds;
    const double seconds = std::max(to - from, 1.0);
    const double sound = SoundBitRate(*container) / 8 * seconds;
    const double left =
        double(chosen.fit) * kFitAim - sound - ContainerBytes(int64_t(seconds * 120));
    if (left < kLeastVideoBitRate / 8 * seconds) {
      err = "--fit " + SizeText(double(chosen.fit)) + " cannot hold even the sound of the " +
            StretchText(seconds) + " stretch (" + SizeText(sound) + ")";
      return false;
    }
    setup.pass = fit.pass;
    setup.stats_file = fit.dir + "/x264-stats";
    setup.bit_rate = int64_t(left * 8 / seconds);
  }
  return true;
}

// The second run's bitrate: what the size leaves the picture once the sound the first run
// encoded and the container's share are taken off, over the stretch's exact length. AV1 has
// no passes of its own: the first run's result at its bitrate scales the second's.
bool VideoWriter::Impl::ChooseBitRate(std::string& err) {
  if (setup.pass == 1) return true;  // the estimate from before the run
  FirstPass first;
  if (!first.Load(chosen.fit_pass.dir) || first.frames <= 0) {
    err = "cannot write " + path + ": the first pass of --fit left nothing to go by";
    return false;
  }
  const double seconds = double(first.frames) * av_q2d(setup.tick);
  const double left = double(chosen.fit) * kFitAim - double(first.audio_bytes) -
                      ContainerBytes(first.frames + first.audio_packets);
  if (left < kLeastVideoBitRate / 8 * seconds) {
    err = "--fit " + SizeText(double(chosen.fit)) + " cannot hold even the sound of the " +
          StretchText(seconds) + " stretch (" + SizeText(double(first.audio_bytes)) + ")";
    return false;
  }
  if (HasTwoPasses(*setup.codec)) {
    setup.bit_rate = int64_t(left * 8 / seconds);
  } else {
    const double got = double(std::max<int64_t>(first.video_bytes, 1));
    setup.bit_rate = int64_t(double(first.bit_rate) * left / got);
  }
  if (setup.codec == &kVp9) {
    std::ifstream in(chosen.fit_pass.dir + "/vp9-stats");
    stats_in.assign(std::istreambuf_iterator<char>(in), {});
    setup.stats_in = stats_in.c_str();
  }
  return true;
}

bool VideoWriter::Impl::OpenVideo(std::string& err) {
  video = OpenVideoEncoder(setup, err);
  if (video && setup.pass != 1) video_stream = muxer.AddStream(video.get());
  if (!video || (setup.pass != 1 && !video_stream)) {
    err = "cannot write " + path + ": " + (video ? "out of memory" : err);
    return false;
  }
  return true;
}

bool VideoWriter::Impl::OpenAudio(uint32_t sound_rate, int channels, std::string& err) {
  if (audio.Open(setup, sound_rate, channels, err) && setup.pass != 1)
    audio_stream = muxer.AddStream(audio.Encoder());
  if (!audio.IsOpen() || (setup.pass != 1 && !audio_stream)) {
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
void VideoWriter::Impl::AddPicture(const pc::Picture& picture, uint64_t refresh_index) {
  if (!first_refresh || refresh_index < *first_refresh) {
    before = Held{picture, refresh_index};
    return;
  }
  if (end_refresh && refresh_index >= *end_refresh) {
    past_end = true;
    return;
  }
  // The stretch's first refresh was skipped: its frames show the refresh before it.
  if (!any_picture && before && refresh_index > *first_refresh)
    pipeline->AddPicture(before->picture, 0);
  any_picture = true;
  const uint64_t index = refresh_index - *first_refresh;
  if (held) {
    if (FirstFrameOf(held->index + 1) < FirstFrameOf(index))
      pipeline->AddPicture(held->picture, held->index);
    held.reset();
  }
  if (FirstFrameOf(index) == FirstFrameOf(index + 1))
    held = Held{picture, index};
  else
    pipeline->AddPicture(picture, index);
}

void VideoWriter::Impl::ShowStarted(uint64_t index) {
  if (chosen.to.kind == RunPoint::Kind::kShow && !end_refresh) end_refresh = index;
  if (chosen.from.kind != RunPoint::Kind::kShow || first_refresh) return;
  first_refresh = index;
  for (SoundBlock& block : held_sound) QueueSound(std::move(block));
  held_sound.clear();
}

// The emulation's side of the sound: each block placed in its output, held while the
// stretch's start is unknown (the last few seconds only), then cut to the stretch.
void VideoWriter::Impl::AddSound(SoundBlock block) {
  if (block.output_start != sound_output) {
    sound_output = block.output_start;
    sound_frames = 0;
  }
  const std::size_t frames = block.samples.size() / std::size_t(block.channels);
  block.first_frame = sound_frames;
  sound_frames += frames;
  if (first_refresh) {
    QueueSound(std::move(block));
    return;
  }
  held_sound_frames += frames;
  held_sound.push_back(std::move(block));
  auto frames_of = [](const SoundBlock& b) { return b.samples.size() / std::size_t(b.channels); };
  while (held_sound.size() > 1 &&
         held_sound_frames - frames_of(held_sound.front()) > held_sound.front().rate * 2u) {
    held_sound_frames -= frames_of(held_sound.front());
    held_sound.pop_front();
  }
}

// Cuts `block` to the stretch, in the output's own sample frames, and times its output from
// the stretch's start (before it, for an output that opened earlier).
void VideoWriter::Impl::QueueSound(SoundBlock block) {
  const double start = double(*first_refresh) / pc::kRefreshRate;
  const double begins = block.output_start + double(block.first_frame) / block.rate;
  if (end_refresh && begins > double(*end_refresh) / pc::kRefreshRate + 1) return;  // past it
  const std::size_t frames = block.samples.size() / std::size_t(block.channels);
  const int64_t early = std::llround((start - begins) * block.rate);
  if (early >= int64_t(frames)) return;
  if (early > 0)
    block.samples.erase(block.samples.begin(),
                        block.samples.begin() + std::ptrdiff_t(early) * block.channels);
  block.output_start -= start;
  pipeline->AddSound(std::move(block));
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
  const bool ok = ReceivePackets(
      video.get(), packet.get(), [this](AVPacket* p) { return WriteVideoPacket(p); }, err);
  if (!ok && !err.empty()) Fail(err);
  return ok;
}

bool VideoWriter::Impl::WriteVideoPacket(AVPacket* p) {
  if (setup.pass == 1) {
    counted.video_bytes += p->size;
    return true;
  }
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
  if (setup.pass == 1) {
    counted.audio_bytes += p->size;
    ++counted.audio_packets;
    return true;
  }
  std::string err;
  if (muxer.Write(p, audio.Encoder(), audio_stream, err)) return true;
  FailLine(err);
  return false;
}

bool VideoWriter::Impl::DrainAudio(int64_t up_to, bool final) {
  std::string err;
  if (audio.Encode(
          up_to, final, [this](AVPacket* p) { return WriteAudioPacket(p); }, err))
    return true;
  if (!err.empty()) Fail(err);
  return false;
}

void VideoWriter::Impl::WriteSound(const SoundBlock& block) {
  std::string err;
  if (!audio.IsOpen() && !(OpenAudio(block.rate, block.channels, err) &&
                           (setup.pass == 1 || muxer.WriteHeader(err)))) {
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
  // The stretch's last refreshes were skipped: its frames to the end show the last picture.
  if (past_end && !Failed())
    EncodeAgain(last_frame.get(), FirstFrameOf(*end_refresh - *first_refresh));
  if (!any_picture && !Failed())
    FailLine(chosen.from.kind == RunPoint::Kind::kShow
                 ? "--from show: the run ended before the show began; " + path + " not written"
                 : "the run ended before --from: " + path + " not written");
  // No sound at all (the run ended in the menu): a silent track as long as the picture.
  if (!Failed() && !audio.IsOpen() && !(OpenAudio(48000, 2, err) && muxer.WriteHeader(err)))
    FailLine(err);
  if (!Failed()) {
    const int64_t end = audio.SamplesFor(next_index, setup.tick);
    std::string why;
    if (!audio.FinishAt(end, why)) Fail(why);
    // Whatever sounded after the last refresh is left out. AAC and Opus would pad a short last
    // frame to a whole one, so that the sound outlasted the picture by up to 21 ms (and a file
    // cut at 2:20 would be longer): their sound ends with the last whole frame instead.
    else if (DrainAudio(end, setup.container->audio == &kFlac) &&
             !audio.Flush([this](AVPacket* p) { return WriteAudioPacket(p); }, why) && !why.empty())
      Fail(why);
  }
  if (!Failed()) EncodeVideo(nullptr);
  if (!Failed() && setup.pass == 1 && !FinishFirstPass(err)) FailLine(err);
  if (!Failed() && setup.pass != 1 && !muxer.Finish(summary.bytes, err)) FailLine(err);
  if (Failed()) {
    std::lock_guard lock(mutex);
    err = error;
    return false;
  }
  summary.frames = uint64_t(next_index);
  summary.seconds = double(next_index) * av_q2d(setup.tick);
  return true;
}

// What the first run learned, for the second: the counts, and VP9's own first pass (x264
// writes its own file when its encoder closes).
bool VideoWriter::Impl::FinishFirstPass(std::string& err) {
  if (setup.codec == &kVp9 && video->stats_out) {
    std::ofstream out(chosen.fit_pass.dir + "/vp9-stats");
    out << video->stats_out;
    if (!out.flush()) {
      err = "--fit: cannot keep the first pass in " + chosen.fit_pass.dir;
      return false;
    }
  }
  video.reset();
  counted.frames = next_index;
  counted.bit_rate = setup.bit_rate;
  if (!counted.Save(chosen.fit_pass.dir)) {
    err = "--fit: cannot keep the first pass in " + chosen.fit_pass.dir;
    return false;
  }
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

void VideoWriter::ShowStarted(uint64_t index) { impl_->ShowStarted(index); }

void VideoWriter::AddSound(const float* frames, std::size_t count, uint32_t rate, int channels,
                           double output_start) {
  impl_->AddSound({std::vector<float>(frames, frames + count * std::size_t(channels)), rate,
                   channels, output_start});
}

bool VideoWriter::Finish(VideoSummary& summary, std::string& error) {
  const bool ok = impl_->Finish(summary, error);
  impl_ = std::make_unique<Impl>();  // frees what is left; a finished file stays
  return ok;
}
