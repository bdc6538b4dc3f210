/*
 * Turns float sound of any rate into encoded packets in two halves joined by a fifo. Add resamples
 * each block into the fifo, building a new resampler through StartOutput when the source changes,
 * and Encode cuts the fifo into encoder frames whose packets reach the sink through Send and
 * ReceivePackets. queued_ and encoded_ are positions on one clock, counted in samples at the
 * encoder's rate from the start of the track. Open has to succeed first; at the end come FinishAt,
 * a final Encode and then Flush.
 */
#include "programs/glimt-capture/audio_track.h"

#include <algorithm>
#include <cmath>

bool ReceivePackets(AVCodecContext* codec, AVPacket* packet, const PacketSink& sink,
                    std::string& err) {
  for (;;) {
    const int code = avcodec_receive_packet(codec, packet);
    // EAGAIN means the encoder wants another frame first, AVERROR_EOF that it is drained after
    // Flush; neither is a failure.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) {
      err = AvError(code);
      return false;
    }
    const bool ok = sink(packet);
    // The one packet is reused, so it is released before the sink's answer is looked at, on
    // failure too.
    av_packet_unref(packet);
    if (!ok) return false;
  }
}

bool AudioTrack::Open(const EncoderSetup& setup, uint32_t rate, int channels, std::string& err) {
  codec_ = setup.container->audio;
  encoder_ = OpenAudioEncoder(setup, rate, channels, err);
  if (!encoder_) return false;
  // The starting room is at least 4096 * 4 = 16384 samples, also for an encoder that reports frame
  // size 0; the fifo grows when more is written.
  fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, channels,
                                  std::max(encoder_->frame_size, 4096) * 4));
  if (!fifo_ || !packet_) {
    // Dropping the encoder makes IsOpen answer false after this failure.
    encoder_.reset();
    err = "out of memory";
    return false;
  }
  return true;
}

bool AudioTrack::Add(const SoundBlock& block, std::string& err) {
  // The resampler's rate starts at 0, so the first block comes through StartOutput, which makes
  // the resampler.
  if (block.output_start != output_start_ || block.rate != resampler_rate_ ||
      block.channels != resampler_channels_) {
    if (!StartOutput(block, err)) return false;
  }
  return ResampleInto(block.samples.data(), int(block.samples.size() / block.channels), err);
}

// A sound output opened: what the last one left in the resampler first, then silence up to the
// sample at which the new one began.
bool AudioTrack::StartOutput(const SoundBlock& block, std::string& err) {
  // The old resampler's tail goes in before any silence and before the resampler is replaced, or
  // those samples would be lost.
  if (resampler_ && !ResampleInto(nullptr, 0, err)) return false;
  if (block.output_start != output_start_) {
    output_start_ = block.output_start;
    // An opening at 2.5 s with a 48000 Hz encoder is sample 120000; with 118000 queued, 2000 of
    // silence follow. When the queue is already past that point, the new sound follows on
    // directly.
    const int64_t begins = std::llround(output_start_ * encoder_->sample_rate);
    if (begins > queued_ && !PadSilence(begins - queued_, err)) return false;
  }
  AVChannelLayout in_layout;
  av_channel_layout_default(&in_layout, block.channels);
  SwrContext* swr = nullptr;
  int code =
      swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                          &in_layout, AV_SAMPLE_FMT_FLT, int(block.rate), 0, nullptr);
  resampler_.reset(swr);
  if (code >= 0) code = swr_init(swr);
  if (code < 0) {
    err = "the resampler: " + AvError(code);
    return false;
  }
  resampler_rate_ = block.rate;
  resampler_channels_ = block.channels;
  return true;
}

// Converts `count` frames (none: what the resampler still holds) into the fifo.
bool AudioTrack::ResampleInto(const float* samples, int count, std::string& err) {
  // This is an upper bound that includes what the resampler holds back, so queued_ advances by
  // what swr_convert really gave.
  const int room_needed = swr_get_out_samples(resampler_.get(), count);
  if (room_needed <= 0) return true;
  FramePtr out(av_frame_alloc());
  if (out) {
    out->format = encoder_->sample_fmt;
    av_channel_layout_copy(&out->ch_layout, &encoder_->ch_layout);
    out->nb_samples = room_needed;
  }
  if (!out || av_frame_get_buffer(out.get(), 0) < 0) {
    err = "out of memory";
    return false;
  }
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
  const int got =
      swr_convert(resampler_.get(), out->extended_data, room_needed, samples ? in : nullptr, count);
  if (got < 0) {
    err = "the resampler: " + AvError(got);
    return false;
  }
  av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->extended_data), got);
  queued_ += got;
  return true;
}

// One silent frame of at most 65536 samples is written repeatedly: 150000 goes in as 65536, 65536
// and 18928. Callers pass a positive count.
bool AudioTrack::PadSilence(int64_t count, std::string& err) {
  FramePtr silence(av_frame_alloc());
  if (silence) {
    silence->format = encoder_->sample_fmt;
    av_channel_layout_copy(&silence->ch_layout, &encoder_->ch_layout);
    silence->nb_samples = int(std::min<int64_t>(count, 1 << 16));
  }
  if (!silence || av_frame_get_buffer(silence.get(), 0) < 0) {
    err = "out of memory";
    return false;
  }
  av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                         encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
  while (count > 0) {
    const int n = int(std::min<int64_t>(count, silence->nb_samples));
    av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), n);
    queued_ += n;
    count -= n;
  }
  return true;
}

bool AudioTrack::FinishAt(int64_t end, std::string& err) {
  if (resampler_ && !ResampleInto(nullptr, 0, err)) return false;
  return queued_ >= end || PadSilence(end - queued_, err);
}

bool AudioTrack::Encode(int64_t up_to, bool final, const PacketSink& sink, std::string& err) {
  const int frame_size = encoder_->frame_size > 0 ? encoder_->frame_size : 4096;
  for (;;) {
    // With frames of 1024, up_to 5000, encoded_ 4096 and 3000 in the fifo, n is 904: left for
    // later, or sent as a short frame when final.
    const int n =
        int(std::min<int64_t>({frame_size, up_to - encoded_, av_audio_fifo_size(fifo_.get())}));
    if (n <= 0 || (n < frame_size && !final)) return true;
    FramePtr frame(av_frame_alloc());
    if (frame) {
      frame->format = encoder_->sample_fmt;
      frame->sample_rate = encoder_->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
      frame->nb_samples = n;
    }
    if (!frame || av_frame_get_buffer(frame.get(), 0) < 0) {
      err = "out of memory";
      return false;
    }
    av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), n);
    frame->pts = encoded_;
    encoded_ += n;
    if (!Send(frame.get(), sink, err)) return false;
  }
}

// A null frame tells the encoder that its input is over; it takes no frame afterwards.
bool AudioTrack::Flush(const PacketSink& sink, std::string& err) {
  return Send(nullptr, sink, err);
}

bool AudioTrack::Send(AVFrame* frame, const PacketSink& sink, std::string& err) {
  const int code = avcodec_send_frame(encoder_.get(), frame);
  if (code < 0) {
    err = std::string(codec_->name) + " encoder: " + AvError(code);
    return false;
  }
  return ReceivePackets(encoder_.get(), packet_.get(), sink, err);
}
