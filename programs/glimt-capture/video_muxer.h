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

// FFmpeg writing through one of our output files: at the end of it, and seekable unless it
// streams; `written` counts what it took.
struct OutputIo {
  OutputFile* file = nullptr;
  uint64_t written = 0;
};
IoContextPtr NewOutputIo(OutputIo& io);

// The finished fragmented MP4 `fragmented` as an ordinary progressive file under `path`'s
// temporary name, by a stream copy: the index first, the length in its header; renamed into
// place, `bytes` its size. False with a one-line reason (the final name keeps what it held).
bool WriteProgressiveMp4(const std::string& fragmented, const std::string& path, uint64_t& bytes,
                         std::string& err);

class VideoMuxer {
 public:
  // The container's muxer on `path`'s temporary file (a pipe waits for its reader until
  // `stop`); false with a one-line reason.
  bool Open(const std::string& path, const Container& container, const std::atomic<bool>* stop,
            std::string& err);
  // The flags the encoders need for this container.
  int EncoderFlags() const;
  static int EncoderFlagsFor(const Container& container);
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
  uint64_t WrittenBytes() const { return io_state_.written; }

 private:
  struct EarlyPacket {
    PacketPtr packet;
    const AVCodecContext* codec;
    AVStream* stream;
  };
  bool Mux(AVPacket* packet, const AVCodecContext* codec, AVStream* stream, std::string& err);

  std::string path_;
  const Container* container_ = nullptr;
  // Freed in this order from the bottom: the muxer, its I/O context, then our file.
  OutputFile output_;  // removed unless the video is finished
  OutputIo io_state_{&output_};
  IoContextPtr io_;
  FormatContextPtr format_;
  std::deque<EarlyPacket> early_;
  bool header_written_ = false;
};
