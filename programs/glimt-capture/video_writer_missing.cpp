// --video in a glimt-capture built without FFmpeg's libraries: it says so before the run.
#include "programs/glimt-capture/video_writer.h"

// Fills the VideoWriter interface with members that refuse or do nothing: Check and Open both put
// the same reason in the error string and return false, and the calls that would follow drop their
// input. The empty Impl must be complete here because the unique_ptr's destructor deletes it.
struct VideoWriter::Impl {};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Check(const std::string&, const VideoOptions&, std::string& error) {
  error = "--video is not available: this glimt-capture was built without FFmpeg's libraries";
  return false;
}
OutputKind VideoOutputKind(const std::string&) { return OutputKind::kSeekable; }

bool VideoWriter::Open(const std::string&, const VideoOptions&, std::string& error,
                       const std::atomic<bool>*) {
  error = "--video is not available: this glimt-capture was built without FFmpeg's libraries";
  return false;
}
void VideoWriter::AddPicture(const pc::Picture&, uint64_t) {}
void VideoWriter::ShowStarted(uint64_t) {}
void VideoWriter::AddSound(const float*, std::size_t, uint32_t, int, double) {}
bool VideoWriter::Finish(VideoSummary&, std::string&) { return false; }
