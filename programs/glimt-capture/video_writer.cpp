#include "programs/glimt-capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/yuv_converter.h"
#include "picture/sharp_scale.h"

namespace {

// The machine's refresh rate as an exact fraction (35043/500).
AVRational RefreshRate() { return av_d2q(pc::kRefreshRate, 1 << 20); }

constexpr int kFrameAlign = 64;  // row alignment for the converters' wide loops

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Codec {
  const char* encoder;
  const char* name;  // for the message when it is missing
};
constexpr Codec kH264{"libx264", "H.264 (libx264)"}, kVp9{"libvpx-vp9", "VP9 (libvpx-vp9)"},
    kAv1{"libsvtav1", "AV1 (libsvtav1)"}, kFfv1{"ffv1", "FFV1"};
constexpr Codec kAac{"aac", "AAC"}, kOpus{"libopus", "Opus (libopus)"}, kFlac{"flac", "FLAC"};

struct Container {
  const char* extension;
  const char* format;
  const Codec* fast;  // the video codec of each preset
  const Codec* small;
  const Codec* audio;
  int audio_rate;       // 0: the mix rate, kept
  int default_quality;  // -1: lossless, no quality to choose
};
constexpr Container kMp4{".mp4", "mp4", &kH264, &kH264, &kAac, 48000, 20};
// The fast .webm is VP9, which every browser and chat plays; the small one AV1.
constexpr Container kWebm{".webm", "webm", &kVp9, &kAv1, &kOpus, 48000, 34};
constexpr Container kMkv{".mkv", "matroska", &kFfv1, &kFfv1, &kFlac, 0, -1};
constexpr const Container* kContainers[] = {&kMp4, &kWebm, &kMkv};

// The container named by the file's extension, or null.
const Container* ContainerFor(const std::string& file) {
  const std::string lower = Lower(file);
  for (const Container* c : kContainers) {
    const std::size_t n = std::strlen(c->extension);
    if (lower.size() > n && lower.compare(lower.size() - n, n, c->extension) == 0) return c;
  }
  return nullptr;
}

// The one quality scale on each codec's own: x264's crf is the scale; VP9's and SVT-AV1's crf
// run from 0 to 63 instead of 51.
int CodecQuality(const Codec& codec, int quality) {
  return &codec == &kH264 ? quality : int(std::lround(quality * 63.0 / 51.0));
}

// Encoder settings for each codec: constant quality, and the speed or size the preset asks.
void SetH264Options(AVCodecContext* video, AVDictionary** options, int quality, bool small) {
  video->gop_size = 140;  // a key frame every two seconds, for seeking in a browser
  // The tuning for flat drawn pictures keeps the edges of single emulated pixels crisp. Fast:
  // the fastest preset (no deblocking to soften those edges) with its arithmetic coding back
  // on, which costs no speed and takes an eighth off the file. Small: x264's own "slow".
  av_dict_set(options, "tune", "animation", 0);
  if (small) {
    av_dict_set(options, "preset", "slow", 0);
  } else {
    av_dict_set(options, "preset", "ultrafast", 0);
    av_dict_set(options, "x264-params", "cabac=1", 0);
  }
  av_dict_set_int(options, "crf", CodecQuality(kH264, quality), 0);
}

void SetVp9Options(AVCodecContext* video, AVDictionary** options, int quality) {
  video->gop_size = 140;
  video->bit_rate = 0;  // constant quality alone
  av_dict_set_int(options, "crf", CodecQuality(kVp9, quality), 0);
  // The real-time mode at its fastest, rows and tiles on every core.
  av_dict_set(options, "deadline", "realtime", 0);
  av_dict_set(options, "cpu-used", "8", 0);
  av_dict_set(options, "row-mt", "1", 0);
  av_dict_set(options, "tile-columns", "2", 0);
  av_dict_set(options, "threads", "auto", 0);
}

void SetAv1Options(AVCodecContext* video, AVDictionary** options, int quality) {
  // SVT-AV1 reports its configuration on standard error unless told otherwise (a level the
  // user set stays).
  ::setenv("SVT_LOG", "1", 0);
  video->gop_size = 140;
  av_dict_set_int(options, "crf", CodecQuality(kAv1, quality), 0);
  // Preset 10: on the scenes' noise and fire, a third smaller than VP9's real-time mode at a
  // better PSNR, for four times the processor time; preset 12 is half as dear and as big as 10.
  av_dict_set(options, "preset", "10", 0);
}

void SetFfv1Options(AVCodecContext* video, AVDictionary** options) {
  video->gop_size = 70;
  av_dict_set(options, "level", "3", 0);
  av_dict_set(options, "slices", "16", 0);
  av_dict_set(options, "slicecrc", "1", 0);
  av_dict_set(options, "threads", "auto", 0);
}

// Sound is held as the capture made it until a block is due; the format it is encoded in.
struct SoundBlock {
  std::vector<float> samples;  // interleaved
  uint32_t rate;
  int channels;
  double output_start;
};

struct Job {
  uint64_t sequence;
  bool is_picture;
  pc::Picture picture;
  uint64_t index = 0;
  SoundBlock sound;
  AVFrame* frame = nullptr;  // the converted picture, once a worker is done with it
};

}  // namespace

struct VideoWriter::Impl {
  ~Impl() { Abandon(); }

  bool Open(const std::string& file, const VideoOptions& chosen, const std::atomic<bool>* stop,
            std::string& err);
  bool ChooseCodecs(const std::string& file, const VideoOptions& chosen, std::string& err);
  bool OpenOutput(const std::atomic<bool>* stop, std::string& err);
  bool CommitOutput(uint64_t& bytes);
  void CloseOutput();
  bool OpenVideoEncoder(std::string& err);
  bool OpenAudioEncoder(uint32_t rate, int channels, std::string& err);
  bool WriteHeader(std::string& err);
  void AddPicture(const pc::Picture& picture, uint64_t index);
  void Submit(Job* job);
  bool Finish(VideoSummary& summary, std::string& err);
  void Abandon();

  // The workers: compose, scale and convert pictures.
  void Convert();
  AVFrame* NewFrame();
  // The writer: encode and write in the order the emulation made them.
  void Write();
  void WritePicture(AVFrame* frame, uint64_t index);
  bool EncodeAgain(AVFrame* picture, int64_t end);
  void WriteSound(const SoundBlock& block);
  bool EncodeVideo(AVFrame* frame);
  bool EncodeAudio(AVFrame* frame);
  bool Receive(AVCodecContext* codec, AVStream* stream);
  bool Mux(AVPacket* pkt, AVCodecContext* codec, AVStream* stream);
  bool ResampleInto(const float* samples, int count);
  bool PadSilence(int64_t count);
  bool DrainAudio(int64_t up_to, bool final);
  // The first frame at or after refresh `index` starts: the frames from there to the next
  // refresh's show it.
  int64_t FirstFrameOf(uint64_t index) const {
    return av_rescale_rnd(int64_t(index), int64_t(rate.num) * refresh.den,
                          int64_t(rate.den) * refresh.num, AV_ROUND_UP);
  }
  int64_t SamplesFor(int64_t frames) const {
    return av_rescale_q(frames, tick, AVRational{1, audio->sample_rate});
  }
  void Fail(const std::string& what);
  bool Failed();

  std::string path;
  const Container* container = nullptr;
  const Codec* codec = nullptr;  // the video's
  VideoSize size;
  int quality = 0;
  VideoPreset preset = VideoPreset::kFast;
  AVRational refresh{}, rate{};  // refreshes and frames a second
  AVRational tick{};             // one frame
  Job* held = nullptr;  // the last refresh, shown by no frame unless the next one is skipped
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  bool header_written = false, done = false;
  OutputFile output;  // the temporary file (removed unless the video is finished), or a pipe
  uint64_t streamed_bytes = 0;
  std::deque<AVPacket*> early_packets;  // video encoded before the sound's format was known

  // Between the threads.
  std::mutex mutex;
  std::condition_variable to_convert, converted, room;
  std::deque<Job*> waiting;        // pictures for the workers
  std::map<uint64_t, Job*> ready;  // converted pictures and sound, by sequence
  uint64_t next_sequence = 0, pictures_in_flight = 0;
  uint64_t limit = 0;
  bool closing = false;
  std::vector<std::thread> workers;
  std::thread writer;
  std::string error;  // the first failure

  // The writer thread's own.
  AVFrame* last_frame = nullptr;
  int64_t next_index = 0;  // frames written (the next frame's number)
  SwrContext* swr = nullptr;
  uint32_t swr_rate = 0;
  int swr_channels = 0;
  double output_start = -1;
  AVAudioFifo* fifo = nullptr;
  int64_t audio_samples = 0;  // samples put into the fifo so far
  int64_t audio_encoded = 0;  // samples taken out of it to the encoder
  AVPacket* packet = nullptr;
  AVBufferPool* frames = nullptr;
};

bool VideoWriter::Impl::Open(const std::string& file, const VideoOptions& chosen,
                             const std::atomic<bool>* stop, std::string& err) {
  path = file;
  size = chosen.size;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' own reports are not for the capture's user
  if (!ChooseCodecs(file, chosen, err)) return false;
  int code = avformat_alloc_output_context2(&format, nullptr, container->format, file.c_str());
  if (code < 0) {
    err = "cannot write " + file + ": " + AvError(code);
    return false;
  }
  // Matroska's identifiers, dates and library versions would make each run's file differ.
  if (container == &kMkv) format->flags |= AVFMT_FLAG_BITEXACT;
  if (!OpenVideoEncoder(err)) return false;
  if (!OpenOutput(stop, err)) return false;
  packet = av_packet_alloc();
  frames = av_buffer_pool_init(
      av_image_get_buffer_size(video->pix_fmt, size.width, size.height, kFrameAlign), nullptr);
  // AAC and Opus take any sound resampled to 48 kHz, so the file's head is written at once;
  // FLAC keeps the mix rate, known when the program opens its sound output.
  if (container->audio_rate && !(OpenAudioEncoder(uint32_t(container->audio_rate), 2, err) &&
                                 WriteHeader(err)))
    return false;

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned converters = std::clamp(cores / 3, 1u, 4u);
  limit = converters * 3;
  for (unsigned i = 0; i < converters; ++i) workers.emplace_back([this] { Convert(); });
  writer = std::thread([this] { Write(); });
  return true;
}

// The container by the extension, its codecs for the preset (there in this FFmpeg), the
// quality and the frame rate.
bool VideoWriter::Impl::ChooseCodecs(const std::string& file, const VideoOptions& chosen,
                                     std::string& err) {
  container = ContainerFor(file);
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
  preset = chosen.preset == VideoPreset::kSmall ? VideoPreset::kSmall : VideoPreset::kFast;
  codec = preset == VideoPreset::kSmall ? container->small : container->fast;
  quality = chosen.quality >= 0 ? chosen.quality : container->default_quality;
  for (const Codec* c : {codec, container->audio})
    if (!avcodec_find_encoder_by_name(c->encoder)) {
      err = std::string("cannot write ") + file + ": this FFmpeg has no " + c->name + " encoder";
      return false;
    }
  refresh = RefreshRate();
  rate = chosen.rate.num > 0 ? AVRational{int(chosen.rate.num), int(chosen.rate.den)} : refresh;
  tick = av_inv_q(rate);
  return true;
}

bool VideoWriter::Impl::OpenVideoEncoder(std::string& err) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec->encoder);
  video = avcodec_alloc_context3(encoder);
  video->width = size.width;
  video->height = size.height;
  video->time_base = tick;
  video->framerate = av_inv_q(tick);
  // Pixels as wide as they are high at a 4:3 size; the native 720x400 is shown at 4:3 too.
  av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den,
            int64_t(4) * size.height, int64_t(3) * size.width, 1 << 16);
  AVDictionary* options = nullptr;
  if (codec == &kFfv1) {
    video->pix_fmt = AV_PIX_FMT_BGR0;  // 0x00RRGGBB in memory: the scaler's own pixels
    SetFfv1Options(video, &options);
  } else {
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    if (codec == &kH264) SetH264Options(video, &options, quality, preset == VideoPreset::kSmall);
    else if (codec == &kVp9) SetVp9Options(video, &options, quality);
    else SetAv1Options(video, &options, quality);
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (format->flags & AVFMT_FLAG_BITEXACT) video->flags |= AV_CODEC_FLAG_BITEXACT;
  const int code = avcodec_open2(video, encoder, &options);
  av_dict_free(&options);
  if (code < 0) {
    err = "cannot write " + path + ": the " + codec->name + " encoder: " + AvError(code);
    return false;
  }
  video_stream = avformat_new_stream(format, nullptr);
  avcodec_parameters_from_context(video_stream->codecpar, video);
  video_stream->time_base = tick;
  video_stream->avg_frame_rate = video_stream->r_frame_rate = av_inv_q(tick);
  video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
  return true;
}

bool VideoWriter::Impl::OpenAudioEncoder(uint32_t sound_rate, int channels, std::string& err) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(container->audio->encoder);
  audio = avcodec_alloc_context3(encoder);
  audio->sample_rate = int(sound_rate);
  av_channel_layout_default(&audio->ch_layout, channels);
  audio->time_base = {1, int(sound_rate)};
  if (container->audio == &kAac) {
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->bit_rate = 192000;
  } else if (container->audio == &kOpus) {
    audio->sample_fmt = AV_SAMPLE_FMT_FLT;
    audio->bit_rate = 128000;
  } else {
    audio->sample_fmt = AV_SAMPLE_FMT_S16;  // the capture's sound is 16-bit, as in its WAV
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (format->flags & AVFMT_FLAG_BITEXACT) audio->flags |= AV_CODEC_FLAG_BITEXACT;
  const int code = avcodec_open2(audio, encoder, nullptr);
  if (code < 0) {
    err = "cannot write " + path + ": the " + container->audio->name + " encoder: " + AvError(code);
    return false;
  }
  audio_stream = avformat_new_stream(format, nullptr);
  avcodec_parameters_from_context(audio_stream->codecpar, audio);
  audio_stream->time_base = audio->time_base;
  fifo = av_audio_fifo_alloc(audio->sample_fmt, channels, std::max(audio->frame_size, 4096) * 4);
  return true;
}

bool VideoWriter::Impl::WriteHeader(std::string& err) {
  AVDictionary* options = nullptr;
  // Fragments from the first key frame on (the index with the first piece, then one piece per
  // key frame): a run killed outright leaves a file that plays up to the last fragment written.
  // The index waits for the first piece so that it can hold the edit lists that start picture
  // and sound at zero (the encoders' delays hidden), as an unfragmented file would.
  if (container == &kMp4) av_dict_set(&options, "movflags", "+frag_keyframe+delay_moov+default_base_moof", 0);
  const int code = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (code < 0) {
    err = "cannot write " + path + ": " + AvError(code);
    return false;
  }
  header_written = true;
  while (!early_packets.empty()) {
    AVPacket* p = early_packets.front();
    early_packets.pop_front();
    const bool ok = Mux(p, video, video_stream);
    av_packet_free(&p);
    if (!ok) return false;
  }
  return true;
}

void VideoWriter::Impl::Fail(const std::string& what) {
  std::lock_guard lock(mutex);
  if (error.empty()) error = "cannot write " + path + ": " + what;
}

bool VideoWriter::Impl::Failed() {
  std::lock_guard lock(mutex);
  return !error.empty();
}

// A refresh that no frame falls within is held back, not converted: it is needed only when the
// machine skips the refreshes after it, whose frames then show it.
void VideoWriter::Impl::AddPicture(const pc::Picture& picture, uint64_t index) {
  if (held) {
    if (FirstFrameOf(held->index + 1) < FirstFrameOf(index)) Submit(held);
    else delete held;
    held = nullptr;
  }
  Job* job = new Job{0, true, picture, index, {}, nullptr};
  if (FirstFrameOf(index) == FirstFrameOf(index + 1)) held = job;
  else Submit(job);
}

void VideoWriter::Impl::Submit(Job* job) {
  std::unique_lock lock(mutex);
  if (job->is_picture) {
    room.wait(lock, [&] { return pictures_in_flight < limit; });
    ++pictures_in_flight;
  }
  job->sequence = next_sequence++;
  if (job->is_picture) {
    waiting.push_back(job);
    to_convert.notify_one();
  } else {
    ready[job->sequence] = job;
    converted.notify_one();
  }
}

// A picture-sized frame from the pool: whole frames are reused rather than fetched from the
// system and cleared for every refresh.
AVFrame* VideoWriter::Impl::NewFrame() {
  AVFrame* frame = av_frame_alloc();
  frame->format = video->pix_fmt;
  frame->width = size.width;
  frame->height = size.height;
  frame->sample_aspect_ratio = video->sample_aspect_ratio;
  frame->buf[0] = av_buffer_pool_get(frames);
  if (!frame->buf[0] ||
      av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, video->pix_fmt,
                           size.width, size.height, kFrameAlign) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  return frame;
}

void VideoWriter::Impl::Convert() {
  pc::SharpScaler scaler;
  YuvConverter yuv;
  pc::ComposedPicture shown;
  std::vector<uint32_t> rgb;
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mutex);
      to_convert.wait(lock, [&] { return !waiting.empty() || closing; });
      if (waiting.empty()) break;
      job = waiting.front();
      waiting.pop_front();
    }
    if (!Failed()) {
      pc::ComposePicture(job->picture, shown);
      AVFrame* frame = NewFrame();
      if (!frame) {
        Fail("out of memory");
      } else if (video->pix_fmt == AV_PIX_FMT_BGR0) {
        if (shown.indexed) shown.ToRgb(rgb);
        const std::vector<uint32_t>& pixels = shown.indexed ? rgb : shown.rgb;
        scaler.Scale(pixels.data(), shown.width, shown.height, frame->data[0], size.width,
                     size.height, frame->linesize[0]);
      } else {
        // Full-range RGB to the studio range of BT.709, as the stream is labelled.
        yuv.Convert(shown, {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                            frame->linesize[1], frame->linesize[2], size.width, size.height});
      }
      job->frame = frame;
    }
    std::lock_guard lock(mutex);
    ready[job->sequence] = job;
    converted.notify_all();
  }
}

void VideoWriter::Impl::Write() {
  packet = packet ? packet : av_packet_alloc();
  for (uint64_t sequence = 0;; ++sequence) {
    Job* job;
    {
      std::unique_lock lock(mutex);
      converted.wait(lock, [&] { return ready.count(sequence) || (closing && sequence == next_sequence); });
      auto it = ready.find(sequence);
      if (it == ready.end()) break;
      job = it->second;
      ready.erase(it);
    }
    if (job->is_picture) {
      if (job->frame && !Failed()) WritePicture(job->frame, job->index);
      else av_frame_free(&job->frame);
      std::lock_guard lock(mutex);
      --pictures_in_flight;
      room.notify_one();
    } else if (!Failed()) {
      WriteSound(job->sound);
    }
    delete job;
  }
}

void VideoWriter::Impl::WritePicture(AVFrame* frame, uint64_t index) {
  // The frames up to this refresh's start: refreshes the machine skipped, which show the
  // picture before them once more.
  const int64_t first = FirstFrameOf(index), end = FirstFrameOf(index + 1);
  if (!last_frame) next_index = first;
  if (!EncodeAgain(last_frame, first)) return;
  // The frames that fall within this refresh: none, one, or more at a rate above the refresh's.
  av_frame_free(&last_frame);
  last_frame = frame;
  if (!EncodeAgain(last_frame, end)) return;
  if (audio) DrainAudio(SamplesFor(next_index), false);
}

// Encodes `picture` as every frame from the next one up to frame `end`.
bool VideoWriter::Impl::EncodeAgain(AVFrame* picture, int64_t end) {
  for (; picture && next_index < end; ++next_index) {
    AVFrame* again = av_frame_clone(picture);
    again->pts = next_index;
    const bool ok = EncodeVideo(again);
    av_frame_free(&again);
    if (!ok) return false;
  }
  return true;
}

bool VideoWriter::Impl::EncodeVideo(AVFrame* frame) {
  const int code = avcodec_send_frame(video, frame);
  if (code < 0) {
    Fail(std::string(codec->name) + " encoder: " + AvError(code));
    return false;
  }
  return Receive(video, video_stream);
}

bool VideoWriter::Impl::EncodeAudio(AVFrame* frame) {
  const int code = avcodec_send_frame(audio, frame);
  if (code < 0) {
    Fail(std::string(container->audio->name) + " encoder: " + AvError(code));
    return false;
  }
  return Receive(audio, audio_stream);
}

bool VideoWriter::Impl::Receive(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    const int code = avcodec_receive_packet(codec, packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) {
      Fail(AvError(code));
      return false;
    }
    if (!header_written) {
      // The head waits for the sound's format; the pictures before it wait with it.
      early_packets.push_back(av_packet_clone(packet));
      av_packet_unref(packet);
      if (early_packets.size() > 2048) {
        std::string err;
        if (!OpenAudioEncoder(48000, 2, err) || !WriteHeader(err)) {
          Fail(err);
          return false;
        }
      }
      continue;
    }
    if (!Mux(packet, codec, stream)) return false;
  }
}

bool VideoWriter::Impl::Mux(AVPacket* pkt, AVCodecContext* codec, AVStream* stream) {
  av_packet_rescale_ts(pkt, codec->time_base, stream->time_base);
  pkt->stream_index = stream->index;
  const int code = av_interleaved_write_frame(format, pkt);
  if (code < 0) {
    Fail(AvError(code));
    return false;
  }
  return true;
}

void VideoWriter::Impl::WriteSound(const SoundBlock& block) {
  if (!audio) {
    std::string err;
    if (!OpenAudioEncoder(block.rate, block.channels, err) || !WriteHeader(err)) {
      Fail(err);
      return;
    }
  }
  if (block.output_start != output_start || block.rate != swr_rate || block.channels != swr_channels) {
    // A sound output opened: what the last one left in the resampler first, then silence up to
    // the sample at which the new one began.
    if (swr && !ResampleInto(nullptr, 0)) return;
    if (block.output_start != output_start) {
      output_start = block.output_start;
      const int64_t begins = std::llround(output_start * audio->sample_rate);
      if (begins > audio_samples && !PadSilence(begins - audio_samples)) return;
    }
    swr_free(&swr);
    AVChannelLayout in_layout;
    av_channel_layout_default(&in_layout, block.channels);
    int code = swr_alloc_set_opts2(&swr, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                                   &in_layout, AV_SAMPLE_FMT_FLT, int(block.rate), 0, nullptr);
    if (code >= 0) code = swr_init(swr);
    if (code < 0) {
      Fail("the resampler: " + AvError(code));
      return;
    }
    swr_rate = block.rate;
    swr_channels = block.channels;
  }
  if (!ResampleInto(block.samples.data(), int(block.samples.size() / block.channels))) return;
  DrainAudio(SamplesFor(next_index), false);
}

// Converts `count` frames (none: what the resampler still holds) into the fifo.
bool VideoWriter::Impl::ResampleInto(const float* samples, int count) {
  const int room_needed = swr_get_out_samples(swr, count);
  if (room_needed <= 0) return true;
  uint8_t** out = nullptr;
  int code = av_samples_alloc_array_and_samples(&out, nullptr, audio->ch_layout.nb_channels,
                                                room_needed, audio->sample_fmt, 0);
  if (code < 0) {
    Fail("out of memory");
    return false;
  }
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
  const int got = swr_convert(swr, out, room_needed, samples ? in : nullptr, count);
  if (got > 0) {
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got);
    audio_samples += got;
  }
  av_freep(&out[0]);
  av_freep(&out);
  if (got < 0) {
    Fail("the resampler: " + AvError(got));
    return false;
  }
  return true;
}

bool VideoWriter::Impl::PadSilence(int64_t count) {
  AVFrame* silence = av_frame_alloc();
  silence->format = audio->sample_fmt;
  av_channel_layout_copy(&silence->ch_layout, &audio->ch_layout);
  silence->nb_samples = int(std::min<int64_t>(count, 1 << 16));
  if (av_frame_get_buffer(silence, 0) < 0) {
    av_frame_free(&silence);
    Fail("out of memory");
    return false;
  }
  av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                         audio->ch_layout.nb_channels, audio->sample_fmt);
  while (count > 0) {
    const int n = int(std::min<int64_t>(count, silence->nb_samples));
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence->extended_data), n);
    audio_samples += n;
    count -= n;
  }
  av_frame_free(&silence);
  return true;
}

// Encodes the sound up to sample `up_to` (the end of the pictures written so far) in whole
// encoder frames; `final` also encodes the short frame at the end.
bool VideoWriter::Impl::DrainAudio(int64_t up_to, bool final) {
  const int frame_size = audio->frame_size > 0 ? audio->frame_size : 4096;
  for (;;) {
    int n = int(std::min<int64_t>({frame_size, up_to - audio_encoded, av_audio_fifo_size(fifo)}));
    if (n <= 0 || (n < frame_size && !final)) return true;
    AVFrame* frame = av_frame_alloc();
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    frame->nb_samples = n;
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      Fail("out of memory");
      return false;
    }
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), n);
    frame->pts = audio_encoded;
    audio_encoded += n;
    const bool ok = EncodeAudio(frame);
    av_frame_free(&frame);
    if (!ok) return false;
  }
}

bool VideoWriter::Impl::Finish(VideoSummary& summary, std::string& err) {
  {
    std::lock_guard lock(mutex);
    closing = true;
    to_convert.notify_all();
    converted.notify_all();
  }
  for (auto& t : workers) t.join();
  workers.clear();
  if (writer.joinable()) writer.join();
  if (Failed()) {
    err = error;
    Abandon();
    return false;
  }
  // No sound at all (the run ended in the menu): a silent track as long as the picture.
  if (!audio && !(OpenAudioEncoder(48000, 2, err) && WriteHeader(err))) {
    Abandon();
    return false;
  }
  if (swr) ResampleInto(nullptr, 0);
  const int64_t end = SamplesFor(next_index);
  if (audio_samples < end) PadSilence(end - audio_samples);
  DrainAudio(end, true);  // and whatever sounded after the last refresh is left out
  if (!Failed()) EncodeAudio(nullptr);
  if (!Failed()) EncodeVideo(nullptr);
  if (!Failed()) {
    const int code = av_write_trailer(format);
    if (code < 0) Fail(AvError(code));
  }
  if (!Failed()) CommitOutput(summary.bytes);
  if (Failed()) {
    err = error;
    Abandon();
    return false;
  }
  done = true;
  summary.frames = uint64_t(next_index);
  summary.seconds = double(next_index) * av_q2d(tick);
  Abandon();  // frees what is left; the finished file stays
  return true;
}

void VideoWriter::Impl::Abandon() {
  {
    std::lock_guard lock(mutex);
    closing = true;
    if (error.empty() && !done) error = "abandoned";
    to_convert.notify_all();
    converted.notify_all();
  }
  for (auto& t : workers) t.join();
  workers.clear();
  if (writer.joinable()) writer.join();
  for (auto& [sequence, job] : ready) {
    av_frame_free(&job->frame);
    delete job;
  }
  ready.clear();
  for (Job* job : waiting) delete job;
  waiting.clear();
  delete held;  // the last refresh, shown by no frame
  held = nullptr;
  for (AVPacket* p : early_packets) av_packet_free(&p);
  early_packets.clear();
  av_frame_free(&last_frame);
  swr_free(&swr);
  if (fifo) av_audio_fifo_free(fifo);
  fifo = nullptr;
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  av_buffer_pool_uninit(&frames);  // freed for good once the last frame lets go
  CloseOutput();
  if (format) {
    avformat_free_context(format);
    format = nullptr;
  }
  output.Discard();  // nothing half-written takes the video's name; a finished file is in place
}

// ---- The file: written through our own descriptor ----

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const uint8_t*;
#else
using PacketBytes = uint8_t*;
#endif

int WriteToOutput(void* opaque, PacketBytes data, int size) {
  auto* impl = static_cast<VideoWriter::Impl*>(opaque);
  if (!impl->output.Write(data, std::size_t(size))) return AVERROR(errno);
  impl->streamed_bytes += uint64_t(size);
  return size;
}

int64_t SeekInOutput(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<VideoWriter::Impl*>(opaque)->output.fd();
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

}  // namespace

// The video goes to a temporary file beside its name (or straight into the pipe or device it
// names, for Matroska), through our own descriptor, so that the file is created exclusively
// and only a finished video is renamed into place.
bool VideoWriter::Impl::OpenOutput(const std::atomic<bool>* stop, std::string& err) {
  const OutputKind kind = VideoOutputKind(path);
  if (!output.Create(path, kind, err, stop)) return false;
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  const bool seekable = !output.Streaming();
  format->pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, WriteToOutput,
                                           seekable ? SeekInOutput : nullptr)
                      : nullptr;
  if (!format->pb) {
    av_free(buffer);
    err = "cannot write " + path + ": out of memory";
    return false;
  }
  format->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

// Flushes what FFmpeg holds and renames the file into place; `bytes` is its size.
bool VideoWriter::Impl::CommitOutput(uint64_t& bytes) {
  avio_flush(format->pb);
  if (format->pb->error < 0) {
    Fail(AvError(format->pb->error));
    return false;
  }
  struct stat st;
  bytes = !output.Streaming() && ::fstat(output.fd(), &st) == 0 ? uint64_t(st.st_size) : streamed_bytes;
  CloseOutput();
  std::string err;
  if (!output.Commit(err)) {
    std::lock_guard lock(mutex);
    if (error.empty()) error = err;
    return false;
  }
  return true;
}

void VideoWriter::Impl::CloseOutput() {
  if (!format || !format->pb) return;
  av_freep(&format->pb->buffer);
  avio_context_free(&format->pb);
}

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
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
  impl_->Abandon();
  return false;
}

void VideoWriter::AddPicture(const pc::Picture& picture, uint64_t index) {
  impl_->AddPicture(picture, index);
}

void VideoWriter::AddSound(const float* frames, std::size_t count, uint32_t rate, int channels,
                           double output_start) {
  Job* job = new Job{0, false, {}, 0, {}, nullptr};
  job->sound = {std::vector<float>(frames, frames + count * std::size_t(channels)), rate, channels,
                output_start};
  impl_->Submit(job);
}

bool VideoWriter::Finish(VideoSummary& summary, std::string& error) {
  return impl_->Finish(summary, error);
}
