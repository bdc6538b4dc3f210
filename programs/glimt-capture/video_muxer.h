// The video's file: the container's muxer writing through our own descriptor into the output's
// temporary file (or straight into the pipe or device it names, for Matroska), so that the file
// is created exclusively and only a finished video is renamed into place. Its failures are
// whole lines: "cannot write PATH: REASON".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "programs/glimt-capture/ffmpeg_objects.h"
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/video_codecs.h"

class VideoMuxer {
 public:
  // The container's muxer on `path`'s temporary file (a pipe waits for its reader until
  // `stop`); false with a one-line reason.
  bool Open(const std::string& path, const Container& container, const std::atomic<bool>* stop,
            std::string& err);
  // The flags the encoders need for this container.
  int EncoderFlags() const;
  // A stream for what `codec` encodes.
  AVStream* AddStream(const AVCodecContext* codec);
  // The file's head, once every stream is there; the packets that waited for it follow.
  bool WriteHeader(std::string& err);
  bool HeaderWritten() const { return header_written_; }
  // Packets that wait for the head.
  std::size_t Waiting() const { return early_.size(); }
  // Writes `packet` of `codec`'s to `stream`; before the head is written a copy waits for it.
  bool Write(AVPacket* packet, const AVCodecContext* codec, AVStream* stream, std::string& err);
  // The file's end, and the file renamed into place; `bytes` is its size.
  bool Finish(uint64_t& bytes, std::string& err);
  // What our descriptor has taken so far (a pipe has no size to ask).
  uint64_t WrittenBytes() const { return written_; }

 private:
  struct EarlyPacket {
    PacketPtr packet;
    const AVCodecContext* codec;
    AVStream* stream;
  };
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  using PacketBytes = const uint8_t*;
#else
  using PacketBytes = uint8_t*;  // FFmpeg before 7 declares the bytes as writable
#endif
  static int WriteToOutput(void* opaque, PacketBytes data, int size);
  static int64_t SeekInOutput(void* opaque, int64_t offset, int whence);
  bool Mux(AVPacket* packet, const AVCodecContext* codec, AVStream* stream, std::string& err);

  std::string path_;
  const Container* container_ = nullptr;
  // Freed in this order from the bottom: the muxer, its I/O context, then our file.
  OutputFile output_;  // removed unless the video is finished
  IoContextPtr io_;
  FormatContextPtr format_;
  std::deque<EarlyPacket> early_;
  bool header_written_ = false;
  uint64_t written_ = 0;
};
