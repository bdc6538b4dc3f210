// FFmpeg's objects owned by std::unique_ptr, each with the library's own function to free it,
// so that whatever path a video takes out of the writer, everything it made is let go.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

struct BufferFree {
  void operator()(unsigned char* buffer) const { av_free(buffer); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerFree {
  void operator()(SwrContext* swr) const { swr_free(&swr); }
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct BufferPoolFree {
  // The pool is freed for good once the last frame taken from it lets go.
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
struct FormatContextFree {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
struct InputFormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct IoContextFree {
  // Our own contexts: the buffer is FFmpeg's (it may have replaced the one we gave it).
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

using BufferPtr = std::unique_ptr<unsigned char, BufferFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;

// FFmpeg's words for an error code.
inline std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Options for an encoder or a muxer, freed when done; `Take` hands them to FFmpeg, which
// leaves in them what it did not use.
class AvOptions {
 public:
  void Set(const char* key, const char* value) { av_dict_set(&dictionary_, key, value, 0); }
  void Set(const char* key, int64_t value) { av_dict_set_int(&dictionary_, key, value, 0); }
  AVDictionary** Take() { return &dictionary_; }
  ~AvOptions() { av_dict_free(&dictionary_); }

 private:
  AVDictionary* dictionary_ = nullptr;
};
