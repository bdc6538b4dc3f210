// The video's containers and codecs: which encoders each extension and preset take, the one
// quality scale on each codec's own, and the encoders opened with their settings.
#pragma once

#include <string>

#include "programs/glimt-capture/ffmpeg_objects.h"
#include "programs/glimt-capture/video_writer.h"

struct Codec {
  const char* encoder;
  const char* name;  // for the message when it is missing
};
inline constexpr Codec kH264{"libx264", "H.264 (libx264)"}, kVp9{"libvpx-vp9", "VP9 (libvpx-vp9)"},
    kAv1{"libsvtav1", "AV1 (libsvtav1)"}, kFfv1{"ffv1", "FFV1"};
inline constexpr Codec kAac{"aac", "AAC"}, kOpus{"libopus", "Opus (libopus)"},
    kFlac{"flac", "FLAC"};

struct Container {
  const char* extension;
  const char* format;
  const Codec* fast;  // the video codec of each preset
  const Codec* small;
  const Codec* audio;
  int audio_rate;       // 0: the mix rate, kept
  int default_quality;  // -1: lossless, no quality to choose
};
inline constexpr Container kMp4{".mp4", "mp4", &kH264, &kH264, &kAac, 48000, 20};
// The fast .webm is VP9, which every browser and chat plays; the small one AV1.
inline constexpr Container kWebm{".webm", "webm", &kVp9, &kAv1, &kOpus, 48000, 34};
inline constexpr Container kMkv{".mkv", "matroska", &kFfv1, &kFfv1, &kFlac, 0, -1};

// The container named by the file's extension, or null.
const Container* ContainerFor(const std::string& file);

// What an encoder is opened for.
struct EncoderSetup {
  const Container* container;
  const Codec* codec;  // the video's
  VideoSize size;
  AVRational tick;  // one frame
  int quality;
  VideoPreset preset;
  int flags;  // AV_CODEC_FLAG_GLOBAL_HEADER and AV_CODEC_FLAG_BITEXACT as the muxer asks
  // --fit: a bitrate in place of the quality, and which of the two runs this is.
  int64_t bit_rate = 0;
  int pass = 0;                    // 0: one run; 1, 2: two, with the encoder's own passes
  std::string stats_file;          // x264's first pass writes here, and its second reads it
  const char* stats_in = nullptr;  // VP9's first pass, kept by the caller for the second
};

// Whether the codec has passes of its own through FFmpeg (x264, VP9); AV1 takes a bitrate in
// one pass, which the second run corrects by what the first one gave.
bool HasTwoPasses(const Codec& codec);

// The video encoder with the settings of its codec and preset; null with a one-line reason.
CodecContextPtr OpenVideoEncoder(const EncoderSetup& setup, std::string& err);
// The sound's encoder for the container at `rate` and `channels`; null with a reason.
CodecContextPtr OpenAudioEncoder(const EncoderSetup& setup, uint32_t rate, int channels,
                                 std::string& err);
