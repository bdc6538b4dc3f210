/*
 * Puts encoded packets into the container file through FFmpeg's muxer, whose bytes go out through
 * callbacks on the program's own descriptor. The calls run in order: Open, AddStream for each
 * stream, WriteHeader, then Finish; packets given to Write before the header wait in a queue that
 * WriteHeader empties. Finish ends the file and renames it into place, except for MP4, which is
 * first written in fragments and then stream-copied into a progressive file. Both the muxer and
 * that copy get their I/O from NewOutputIo and report failures as one line.
 */
#include "programs/glimt-capture/video_muxer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const uint8_t*;
#else
using PacketBytes = uint8_t*;  // FFmpeg before 7 declares the bytes as writable
#endif

// FFmpeg's write callback. A failed Write is reported through errno, so nothing may disturb errno
// in between. The count rises on rewrites after a seek too, so for a seekable file it can exceed
// the file's size.
int WriteToOutput(void* opaque, PacketBytes data, int size) {
  auto* io = static_cast<OutputIo*>(opaque);
  if (!io->file->Write(data, std::size_t(size))) return AVERROR(errno);
  io->written += uint64_t(size);
  return size;
}

int64_t SeekInOutput(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<OutputIo*>(opaque)->file->fd();
  // A question about the size, not a move: the position must stay where it is.
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is FFmpeg's own bit, which lseek would not understand.
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

}  // namespace

// The context keeps a pointer to `io`, so `io` must stay alive and in place as long as the
// context. Null means out of memory.
IoContextPtr NewOutputIo(OutputIo& io) {
  constexpr int kBufferSize = 1 << 16;
  BufferPtr buffer(static_cast<unsigned char*>(av_malloc(kBufferSize)));
  if (!buffer) return nullptr;
  // A streaming output gets no seek callback, so the muxer knows it cannot go back to patch what
  // it wrote.
  const bool seekable = !io.file->Streaming();
  IoContextPtr context(avio_alloc_context(buffer.get(), kBufferSize, 1, &io, nullptr,
                                          &WriteToOutput, seekable ? &SeekInOutput : nullptr));
  if (!context) return nullptr;
  buffer.release();  // the context's now
  context->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  return context;
}

bool VideoMuxer::Open(const std::string& path, const Container& container,
                      const std::atomic<bool>* stop, std::string& err) {
  path_ = path;
  container_ = &container;
  AVFormatContext* format = nullptr;
  const int code = avformat_alloc_output_context2(&format, nullptr, container.format, path.c_str());
  // Owned before the code is checked, so every return below frees it.
  format_.reset(format);
  if (code < 0) {
    err = "cannot write " + path + ": " + AvError(code);
    return false;
  }
  // Matroska's identifiers, dates and library versions would make each run's file differ.
  if (&container == &kMkv) format_->flags |= AVFMT_FLAG_BITEXACT;
  // WebM's blocks keep the sound's codec delay in their times (the player takes it off again),
  // so nothing is shifted to make them positive: picture and sound both start at zero.
  if (&container == &kWebm) format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  if (!output_.Create(path, VideoOutputKind(path), err, stop)) return false;
  io_ = NewOutputIo(io_state_);
  if (!io_) {
    err = "cannot write " + path + ": out of memory";
    return false;
  }
  format_->pb = io_.get();
  // Tells FFmpeg that pb is the caller's, to be closed by us and not by the muxer.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

// Valid only after a successful Open, which sets the bit-exact flag read here.
int VideoMuxer::EncoderFlags() const {
  int flags = 0;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (format_->flags & AVFMT_FLAG_BITEXACT) flags |= AV_CODEC_FLAG_BITEXACT;
  return flags;
}

// For a run that opens no file: it asks the format by name and gives no bit-exact flag. An unknown
// format gives 0.
int VideoMuxer::EncoderFlagsFor(const Container& container) {
  const AVOutputFormat* format = av_guess_format(container.format, nullptr, nullptr);
  return format && (format->flags & AVFMT_GLOBALHEADER) ? AV_CODEC_FLAG_GLOBAL_HEADER : 0;
}

// Call it with an opened encoder, whose parameters are copied, and before WriteHeader. The time
// base set here is only a wish: the muxer may replace it when the header is written.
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
  // Waiting packets go out in the order they came, straight through Mux, before any later Write
  // can pass them.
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
  // The caller reuses its packet, so the queue needs a reference of its own. Times stay in the
  // codec's time base until the header settles the stream's. The codec and stream are kept as bare
  // pointers and must outlive the wait.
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
  // The encoder starts its times below zero by its padding: with a padding of 312, a first packet
  // at -312 moves to 0.
  if (container_ == &kWebm && codec->codec_type == AVMEDIA_TYPE_AUDIO) {
    packet->pts += codec->initial_padding;
    packet->dts += codec->initial_padding;
  }
  // Changes the packet in place. For example, frame 90 at a time base of 1/60 becomes 1500 in a
  // stream that counts milliseconds.
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  packet->stream_index = stream->index;
  // Takes over the packet's reference, even on failure, and may hold the packet back to interleave
  // the streams by time.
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
  // Buffered bytes must reach the descriptor before the size is read, and before the MP4 copy
  // reopens the file by name. A write that failed inside the buffer shows only in the context's
  // error.
  avio_flush(io_.get());
  if (io_->error < 0) {
    err = "cannot write " + path_ + ": " + AvError(io_->error);
    return false;
  }
  struct stat st;
  bytes = !output_.Streaming() && ::fstat(output_.fd(), &st) == 0 ? uint64_t(st.st_size)
                                                                  : io_state_.written;
  // Detached first, so that the muxer, freed later, holds no pointer to a freed context.
  format_->pb = nullptr;
  io_.reset();
  if (container_ != &kMp4) return output_.Commit(err);
  // The fragmented file stays under its temporary name until the progressive one is whole.
  const bool ok = WriteProgressiveMp4(output_.TemporaryPath(), path_, bytes, err);
  output_.Discard();
  return ok;
}

namespace {

// The stream copy's two files: the fragmented one read, the progressive one written.
struct Remux {
  // Declaration order matters: members are destroyed from the bottom up, so the muxer goes before
  // its I/O context, and that before the file it writes to.
  InputFormatPtr in;
  OutputFile file;
  OutputIo io_state{&file};
  IoContextPtr io;
  FormatContextPtr out;
  PacketPtr packet{av_packet_alloc()};
  std::string why;  // FFmpeg's words

  // Returns false so that callers can write `return code >= 0 || Fail(code)`.
  bool Fail(int code) {
    why = AvError(code);
    return false;
  }
  bool OpenInput(const std::string& fragmented);
  bool OpenOutput(const std::string& path, std::string& err);
  bool CopyPackets();
};

bool Remux::OpenInput(const std::string& fragmented) {
  AVFormatContext* format = nullptr;
  int code = avformat_open_input(&format, fragmented.c_str(), nullptr, nullptr);
  in.reset(format);
  if (code >= 0) code = avformat_find_stream_info(in.get(), nullptr);
  return code >= 0 || Fail(code);
}

bool Remux::OpenOutput(const std::string& path, std::string& err) {
  if (!file.Create(path, OutputKind::kSeekable, err)) return false;
  AVFormatContext* format = nullptr;
  // The name the muxer reads its own file back by, to move the index to the front.
  int code = avformat_alloc_output_context2(&format, nullptr, "mp4", file.TemporaryPath().c_str());
  out.reset(format);
  if (code < 0) return Fail(code);
  io = NewOutputIo(io_state);
  // The packet was allocated with the struct, which could not report a failure; it is checked
  // here, before first use.
  if (!io || !packet) return Fail(AVERROR(ENOMEM));
  out->pb = io.get();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Streams are made in the input's order, so one index serves both sides in CopyPackets.
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* from = in->streams[i];
    AVStream* to = avformat_new_stream(out.get(), nullptr);
    if (!to) return Fail(AVERROR(ENOMEM));
    code = avcodec_parameters_copy(to->codecpar, from->codecpar);
    if (code < 0) return Fail(code);
    // Cleared so that the MP4 muxer picks the tag itself.
    to->codecpar->codec_tag = 0;
    to->time_base = from->time_base;
    to->avg_frame_rate = from->avg_frame_rate;
    to->r_frame_rate = from->r_frame_rate;
    to->sample_aspect_ratio = from->sample_aspect_ratio;
  }
  AvOptions options;
  options.Set("movflags", "+faststart");
  code = avformat_write_header(out.get(), options.Take());
  return code >= 0 || Fail(code);
}

bool Remux::CopyPackets() {
  for (;;) {
    int code = av_read_frame(in.get(), packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return Fail(code);
    const int index = packet->stream_index;
    // The output's time base is read after its header was written, when it is final.
    av_packet_rescale_ts(packet.get(), in->streams[index]->time_base,
                         out->streams[index]->time_base);
    // The byte position belonged to the fragmented file and means nothing in this one.
    packet->pos = -1;
    code = av_interleaved_write_frame(out.get(), packet.get());
    if (code < 0) return Fail(code);
  }
  const int code = av_write_trailer(out.get());
  if (code < 0) return Fail(code);
  avio_flush(io.get());
  return io->error >= 0 || Fail(io->error);
}

}  // namespace

bool WriteProgressiveMp4(const std::string& fragmented, const std::string& path, uint64_t& bytes,
                         std::string& err) {
  Remux remux;
  if (!remux.OpenInput(fragmented) || !remux.OpenOutput(path, err) || !remux.CopyPackets()) {
    // A failed Create fills `err` itself, while FFmpeg's failures leave only `why`. An empty `err`
    // tells them apart, so callers must pass it in empty.
    if (err.empty()) err = "cannot write " + path + ": " + remux.why;
    return false;
  }
  struct stat st;
  bytes = ::fstat(remux.file.fd(), &st) == 0 ? uint64_t(st.st_size) : remux.io_state.written;
  remux.out->pb = nullptr;
  remux.io.reset();
  return remux.file.Commit(err);
}
