// Where the capture tool's files go. Every output is checked before the run starts, written
// under a temporary name in its own directory (created exclusively, never through a link) and
// renamed into place only when whole, so a file of the final name is either the finished new
// one or the earlier one, untouched. A name that is a link is written at the link's target,
// never replacing the link. Outputs that may stream (the log, a Matroska or WebM video, the
// song) are written straight into a pipe or a device the name points at, and "-" names
// standard output for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

enum class OutputKind {
  kSeekable,  // a regular file only: the writer goes back to fill in sizes (WAV, MP4)
  kWhole,     // a regular file only, written whole in one go (PNG)
  kStream,    // a regular file, or a pipe or device written in order (the log, Matroska)
};

// True for "-", standard output, or "-.EXT" for an output that takes its kind from the name's
// extension (--video -.mkv).
bool NamesStandardOutput(const std::string& path);

// Checks that `path` (given as `option`) can take a new output of `kind` without touching
// anything: a name that fits, not a directory, a pipe or device only for a stream, in a
// directory we may write. False with one line saying why.
bool CheckOutputPath(const std::string& option, const std::string& path, OutputKind kind,
                     std::string& error);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path`'s temporary file (NAME.XXXXXX.part beside it, or beside the file a link
  // names), or opens the pipe or device it names for a stream; a pipe waits for its reader
  // until `stop` is set. False with one line saying why.
  bool Create(const std::string& path, OutputKind kind, std::string& error,
              const std::atomic<bool>* stop = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Streaming() const { return streaming_; }  // a pipe or device: nothing to rename
  const std::string& path() const { return path_; }
  const std::string& TemporaryPath() const { return temporary_; }

  // Writes all of `data` at the end; false (errno set) when the write failed.
  bool Write(const void* data, std::size_t size);
  // Writes at `offset`, for a header filled in later; false (errno set) on failure.
  bool WriteAt(const void* data, std::size_t size, long long offset);
  // Closes the file and renames it into place; false with one line saying why (the temporary
  // file is removed then).
  bool Commit(std::string& error);
  // Closes and removes the temporary file: the final name keeps what it held.
  void Discard();

 private:
  int fd_ = -1;
  bool streaming_ = false;
  std::string path_, target_, temporary_;  // target_: the file the rename replaces
};

// The file a name stands for: its last component's links followed, so that a link (/dev/stdout
// to a file the shell opened) is written at its target instead of being replaced.
std::string FinalName(const std::string& path);

// Writes `size` bytes as the whole of the file `path`: created under its temporary name and
// renamed into place (or, for a stream, written straight through). False with one line saying
// why.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error,
                    OutputKind kind = OutputKind::kWhole);

// "cannot write PATH: REASON", the tool's one line for an output that failed.
std::string CannotWrite(const std::string& path, int error_number);

// True for a name the tool itself gives a temporary file of `name`: NAME.XXXXXX.part, NAME cut
// short where the whole would not fit a file name.
bool IsTemporaryName(const std::string& file_name, const std::string& name);
