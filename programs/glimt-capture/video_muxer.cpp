#include "programs/glimt-capture/video_muxer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int VideoMuxer::WriteToOutput(void* opaque, PacketBytes data, int size) {
  auto* muxer = static_cast<VideoMuxer*>(opaque);
  if (!muxer->output_.Write(data, std::size_t(size))) return AVERROR(errno);
  muxer->written_ += uint64_t(size);
  return size;
}

int64_t VideoMuxer::SeekInOutput(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<VideoMuxer*>(opaque)->output_.fd();
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool VideoMuxer::Open(const std::string& path, const Container& container,
                      const std::atomic<bool>* stop, std::string& err) {
  path_ = path;
  container_ = &container;
  AVFormatContext* format = nullptr;
  const int code =
      avformat_alloc_output_context2(&format, nullptr, container.format, path.c_str());
  format_.reset(format);
  if (code < 0) {
    err = "cannot write " + path + ": " + AvError(code);
    return false;
  }
  // Matroska's identifiers, dates and library versions would make each run's file differ.
  if (&container == &kMkv) format_->flags |= AVFMT_FLAG_BITEXACT;
  if (!output_.Create(path, VideoOutputKind(path), err, stop)) return false;
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  const bool seekable = !output_.Streaming();
  if (buffer)
    io_.reset(avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &WriteToOutput,
                                 seekable ? &SeekInOutput : nullptr));
  if (!io_) {
    av_free(buffer);
    err = "cannot write " + path + ": out of memory";
    return false;
  }
  io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  format_->pb = io_.get();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

int VideoMuxer::EncoderFlags() const {
  int flags = 0;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (format_->flags & AVFMT_FLAG_BITEXACT) flags |= AV_CODEC_FLAG_BITEXACT;
  return flags;
}

AVStream* VideoMuxer::AddStream(const AVCodecContext* codec) {
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (!stream) return nullptr;
  avcodec_parameters_from_context(stream->codecpar, codec);
  stream->time_base = codec->time_base;
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
    stream->avg_frame_rate = stream->r_frame_rate = av_inv_q(codec->time_base);
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
  }
  return stream;
}

bool VideoMuxer::WriteHeader(std::string& err) {
  AvOptions options;
  // Fragments from the first key frame on (the index with the first piece, then one piece per
  // key frame): a run killed outright leaves a file that plays up to the last fragment written.
  // The index waits for the first piece so that it can hold the edit lists that start picture
  // and sound at zero (the encoders' delays hidden), as an unfragmented file would.
  if (container_ == &kMp4) options.Set("movflags", "+frag_keyframe+delay_moov+default_base_moof");
  const int code = avformat_write_header(format_.get(), options.Take());
  if (code < 0) {
    err = "cannot write " + path_ + ": " + AvError(code);
    return false;
  }
  header_written_ = true;
  while (!early_.empty()) {
    EarlyPacket early = std::move(early_.front());
    early_.pop_front();
    if (!Mux(early.packet.get(), early.codec, early.stream, err)) return false;
  }
  return true;
}

bool VideoMuxer::Write(AVPacket* packet, const AVCodecContext* codec, AVStream* stream,
                       std::string& err) {
  if (header_written_) return Mux(packet, codec, stream, err);
  PacketPtr copy(av_packet_clone(packet));
  if (!copy) {
    err = "cannot write " + path_ + ": out of memory";
    return false;
  }
  early_.push_back({std::move(copy), codec, stream});
  return true;
}

bool VideoMuxer::Mux(AVPacket* packet, const AVCodecContext* codec, AVStream* stream,
                     std::string& err) {
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  packet->stream_index = stream->index;
  const int code = av_interleaved_write_frame(format_.get(), packet);
  if (code < 0) {
    err = "cannot write " + path_ + ": " + AvError(code);
    return false;
  }
  return true;
}

bool VideoMuxer::Finish(uint64_t& bytes, std::string& err) {
  const int code = av_write_trailer(format_.get());
  if (code < 0) {
    err = "cannot write " + path_ + ": " + AvError(code);
    return false;
  }
  avio_flush(io_.get());
  if (io_->error < 0) {
    err = "cannot write " + path_ + ": " + AvError(io_->error);
    return false;
  }
  struct stat st;
  bytes = !output_.Streaming() && ::fstat(output_.fd(), &st) == 0 ? uint64_t(st.st_size)
                                                                 : written_;
  format_->pb = nullptr;
  io_.reset();
  return output_.Commit(err);
}
