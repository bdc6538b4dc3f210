#include "programs/glimt-capture/video_codecs.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The one quality scale on each codec's own: x264's crf is the scale; VP9's and SVT-AV1's crf
// run from 0 to 63 instead of 51.
int CodecQuality(const Codec& codec, int quality) {
  return &codec == &kH264 ? quality : int(std::lround(quality * 63.0 / 51.0));
}

// Encoder settings for each codec: constant quality, and the speed or size the preset asks.
// A bitrate to hold instead of a quality, with the codec's first or second pass.
void SetBitRate(AVCodecContext* video, const EncoderSetup& setup) {
  video->bit_rate = setup.bit_rate;
  if (!HasTwoPasses(*setup.codec)) return;
  if (setup.pass == 1) video->flags |= AV_CODEC_FLAG_PASS1;
  if (setup.pass == 2) video->flags |= AV_CODEC_FLAG_PASS2;
  video->stats_in = const_cast<char*>(setup.stats_in);
}

void SetH264Options(AVCodecContext* video, AvOptions& options, int quality, bool small) {
  video->gop_size = 140;  // a key frame every two seconds, for seeking in a browser
  // The tuning for flat drawn pictures keeps the edges of single emulated pixels crisp. Fast:
  // the fastest preset (no deblocking to soften those edges) with its arithmetic coding back
  // on, which costs no speed and takes an eighth off the file. Small: x264's own "slow".
  options.Set("tune", "animation");
  if (small) {
    options.Set("preset", "slow");
  } else {
    options.Set("preset", "ultrafast");
    options.Set("x264-params", "cabac=1");
  }
  if (quality >= 0) options.Set("crf", CodecQuality(kH264, quality));
}

void SetVp9Options(AVCodecContext* video, AvOptions& options, int quality) {
  video->gop_size = 140;
  if (quality >= 0) {
    video->bit_rate = 0;  // constant quality alone
    options.Set("crf", CodecQuality(kVp9, quality));
  } else {
    // A bitrate held closely: over a stretch of seconds its default leeway overshoots by 8 %.
    options.Set("undershoot-pct", "0");
    options.Set("overshoot-pct", "0");
  }
  // The real-time mode at its fastest, rows and tiles on every core. Its passes need the
  // good-quality mode, at its fastest too.
  options.Set("deadline", quality >= 0 ? "realtime" : "good");
  options.Set("cpu-used", "8");
  options.Set("row-mt", "1");
  options.Set("tile-columns", "2");
  options.Set("threads", "auto");
}

void SetAv1Options(AVCodecContext* video, AvOptions& options, int quality) {
  // SVT-AV1 reports its configuration on standard error unless told otherwise (a level the
  // user set stays).
  ::setenv("SVT_LOG", "1", 0);
  video->gop_size = 140;
  if (quality >= 0) options.Set("crf", CodecQuality(kAv1, quality));
  // Preset 10: on the scenes' noise and fire, a third smaller than VP9's real-time mode at a
  // better PSNR, for four times the processor time; preset 12 is half as dear and as big as 10.
  options.Set("preset", "10");
}

void SetFfv1Options(AVCodecContext* video, AvOptions& options) {
  video->gop_size = 70;
  options.Set("level", "3");
  options.Set("slices", "16");
  options.Set("slicecrc", "1");
  options.Set("threads", "auto");
}

}  // namespace

bool HasTwoPasses(const Codec& codec) { return &codec == &kH264 || &codec == &kVp9; }

const Container* ContainerFor(const std::string& file) {
  static constexpr const Container* kContainers[] = {&kMp4, &kWebm, &kMkv};
  const std::string lower = Lower(file);
  for (const Container* c : kContainers) {
    const std::size_t n = std::strlen(c->extension);
    if (lower.size() > n && lower.compare(lower.size() - n, n, c->extension) == 0) return c;
  }
  return nullptr;
}

CodecContextPtr OpenVideoEncoder(const EncoderSetup& setup, std::string& err) {
  const Codec& codec = *setup.codec;
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  CodecContextPtr video(avcodec_alloc_context3(encoder));
  if (!video) {
    err = "out of memory";
    return nullptr;
  }
  video->width = setup.size.width;
  video->height = setup.size.height;
  video->time_base = setup.tick;
  video->framerate = av_inv_q(setup.tick);
  // Pixels as wide as they are high at a 4:3 size; the native 720x400 is shown at 4:3 too.
  av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den,
            int64_t(4) * setup.size.height, int64_t(3) * setup.size.width, 1 << 16);
  AvOptions options;
  if (&codec == &kFfv1) {
    video->pix_fmt = AV_PIX_FMT_BGR0;  // 0x00RRGGBB in memory: the scaler's own pixels
    SetFfv1Options(video.get(), options);
  } else {
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    const int quality = setup.bit_rate > 0 ? -1 : setup.quality;
    if (&codec == &kH264)
      SetH264Options(video.get(), options, quality, setup.preset == VideoPreset::kSmall);
    else if (&codec == &kVp9)
      SetVp9Options(video.get(), options, quality);
    else
      SetAv1Options(video.get(), options, quality);
    if (setup.bit_rate > 0) SetBitRate(video.get(), setup);
    if (&codec == &kH264 && setup.pass > 0) options.Set("stats", setup.stats_file.c_str());
  }
  video->flags |= setup.flags;
  const int code = avcodec_open2(video.get(), encoder, options.Take());
  if (code < 0) {
    err = std::string("the ") + codec.name + " encoder: " + AvError(code);
    return nullptr;
  }
  return video;
}

CodecContextPtr OpenAudioEncoder(const EncoderSetup& setup, uint32_t rate, int channels,
                                 std::string& err) {
  const Codec& codec = *setup.container->audio;
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  CodecContextPtr audio(avcodec_alloc_context3(encoder));
  if (!audio) {
    err = "out of memory";
    return nullptr;
  }
  audio->sample_rate = int(rate);
  av_channel_layout_default(&audio->ch_layout, channels);
  audio->time_base = {1, int(rate)};
  if (&codec == &kAac) {
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->bit_rate = 192000;
  } else if (&codec == &kOpus) {
    audio->sample_fmt = AV_SAMPLE_FMT_FLT;
    audio->bit_rate = 128000;
  } else {
    audio->sample_fmt = AV_SAMPLE_FMT_S16;  // the capture's sound is 16-bit, as in its WAV
  }
  audio->flags |= setup.flags;
  const int code = avcodec_open2(audio.get(), encoder, nullptr);
  if (code < 0) {
    err = std::string("the ") + codec.name + " encoder: " + AvError(code);
    return nullptr;
  }
  return audio;
}
