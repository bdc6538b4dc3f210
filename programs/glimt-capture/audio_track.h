// The video's sound track: the capture's sound, as each sound output made it, resampled to the
// encoder's rate and format, laid on one clock from the run's start (silence where no output
// played), and encoded in whole encoder frames up to where the pictures have got to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "programs/glimt-capture/ffmpeg_objects.h"
#include "programs/glimt-capture/video_codecs.h"

// Sound as the capture made it, held until it is due.
struct SoundBlock {
  std::vector<float> samples;  // interleaved
  uint32_t rate;
  int channels;
  double output_start;       // the emulated time its output opened at
  uint64_t first_frame = 0;  // how far into its output it begins
};

// Takes each packet an encoder gives; false stops the encoding (the sink says why).
using PacketSink = std::function<bool(AVPacket*)>;

// Hands every packet `codec` has ready to `sink`; false with a reason.
bool ReceivePackets(AVCodecContext* codec, AVPacket* packet, const PacketSink& sink,
                    std::string& err);

class AudioTrack {
 public:
  // Opens the container's sound encoder at `rate` and `channels`.
  bool Open(const EncoderSetup& setup, uint32_t rate, int channels, std::string& err);
  bool IsOpen() const { return encoder_ != nullptr; }
  AVCodecContext* Encoder() const { return encoder_.get(); }
  // The track's samples for `frames` frames of `tick` each.
  int64_t SamplesFor(int64_t frames, AVRational tick) const {
    return av_rescale_q(frames, tick, AVRational{1, encoder_->sample_rate});
  }

  // Queues `block`; a new output first finishes the last one's resampling, then fills the
  // track with silence up to the sample at which the new one began.
  bool Add(const SoundBlock& block, std::string& err);
  // The resampler's tail, then silence up to sample `end` (sound past it is left out later).
  bool FinishAt(int64_t end, std::string& err);
  // Encodes the queued sound up to sample `up_to` in whole encoder frames (`final`: the short
  // frame at the end too), each packet to `sink`.
  bool Encode(int64_t up_to, bool final, const PacketSink& sink, std::string& err);
  // Lets the encoder give what it still holds.
  bool Flush(const PacketSink& sink, std::string& err);

 private:
  bool StartOutput(const SoundBlock& block, std::string& err);
  bool ResampleInto(const float* samples, int count, std::string& err);
  bool PadSilence(int64_t count, std::string& err);
  bool Send(AVFrame* frame, const PacketSink& sink, std::string& err);

  const Codec* codec_ = nullptr;
  CodecContextPtr encoder_;
  ResamplerPtr resampler_;
  uint32_t resampler_rate_ = 0;
  int resampler_channels_ = 0;
  double output_start_ = -1;
  AudioFifoPtr fifo_;
  PacketPtr packet_{av_packet_alloc()};
  int64_t queued_ = 0;   // samples put into the fifo so far
  int64_t encoded_ = 0;  // samples taken out of it to the encoder
};
