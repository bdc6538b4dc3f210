/*
 * Checks, opens, writes and finishes one output at a time through POSIX calls. CheckOutputPath
 * only inspects a name, while OutputFile::Create takes one of two paths: standard output, a pipe
 * or a device is opened directly and marked streaming, and any other name gets a new temporary
 * file beside its link-resolved target. Write and WriteAt then work on that descriptor, and Commit
 * closes it and, unless streaming, renames the temporary file over the target. A temporary name
 * still held when Discard runs, from the destructor too, is unlinked, so an output that never
 * reaches a successful Commit leaves the target as it was.
 */
#include "programs/glimt-capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "picture/new_file.h"

namespace {

constexpr char kTemporarySuffix[] = ".part";
// The dot, the random letters and the suffix without its terminating zero: with six letters, 1 + 6
// + 5 = 12 bytes.
constexpr std::size_t kTemporaryExtra = 1 + pc::kRandomNameLetters + sizeof kTemporarySuffix - 1;
constexpr int kMostLinks = 40;  // as the kernel follows them

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a file's name its temporary files begin with: the whole name, or as much of it
// as leaves room for ".XXXXXX.part" in a file name, cut at a character's start.
std::string TemporaryStem(const std::string& name) {
  const std::size_t room = NAME_MAX - kTemporaryExtra;
  if (name.size() <= room) return name;
  // name[cut] is the first byte dropped. If it is a UTF-8 continuation byte, the cut is inside a
  // character and moves back to that character's lead byte. With room 243 and a three-byte
  // character at 242 to 244, the cut becomes 242.
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Where the temporary files of `target` go, up to their random letters: beside it.
std::string TemporaryPrefixFor(const std::string& target) {
  std::string dir = DirectoryOf(target);
  const std::string stem = TemporaryStem(BaseOf(target)) + ".";
  if (target.find('/') == std::string::npos) return stem;
  return (dir == "/" ? dir : dir + "/") + stem;
}

// A pipe takes a writer only once someone reads it: wait for one, but not past a stop.
int OpenPipe(const std::string& path, const std::atomic<bool>* stop) {
  for (;;) {
    // Without O_NONBLOCK this open would block until a reader came, and `stop` could not be looked
    // at. With it, a pipe nobody reads fails at once with ENXIO and is tried again after 20 ms.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Non-blocking mode was wanted for the open alone: left on, a full pipe would fail a write
    // with EAGAIN instead of waiting for the reader.
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    // EINTR leaves this function only for a stop, which is how Create tells it from a real
    // failure.
    if (stop && stop->load()) {
      errno = EINTR;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || (path.size() > 2 && path.compare(0, 2, "-.") == 0 &&
                         path.find('/') == std::string::npos);
}

std::string FinalName(const std::string& path) {
  std::string name = path;
  // A link to a missing file ends the loop at that missing name, so the file is created there. A
  // chain longer than the limit yields the last name reached.
  for (int i = 0; i < kMostLinks; ++i) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    target[n] = '\0';
    // A relative target counts from the link's own directory: out/log pointing to ../x becomes
    // out/../x.
    name = target[0] == '/' || name.find('/') == std::string::npos
               ? std::string(target)
               : DirectoryOf(name) + "/" + target;
  }
  return name;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error,
                    OutputKind kind) {
  OutputFile file;
  if (!file.Create(path, kind, error)) return false;
  if (!file.Write(data, size)) {
    error = CannotWrite(path, errno);
    return false;
  }
  return file.Commit(error);
}

std::string CannotWrite(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

bool CheckOutputPath(const std::string& option, const std::string& path, OutputKind kind,
                     std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = option + " takes a file name, not '" + path + "'";
    return false;
  }
  if (NamesStandardOutput(path)) {
    if (kind != OutputKind::kStream) {
      error = option + " " + path + ": standard output takes only the log, a .mkv or .webm " +
              "video and the song; give a file name";
      return false;
    }
    if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
      error = CannotWrite("standard output", EBADF);
      return false;
    }
    return true;
  }
  // PATH_MAX counts the terminating zero and NAME_MAX does not, hence >= for one and > for the
  // other.
  if (BaseOf(path).size() > NAME_MAX || path.size() >= PATH_MAX) {
    error = CannotWrite(path, ENAMETOOLONG);
    return false;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = CannotWrite(path, EISDIR);
      return false;
    }
    const bool pipe_or_device = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(pipe_or_device && kind == OutputKind::kStream)) {
      const char* why = kind == OutputKind::kSeekable ? " (it goes back to fill in sizes)" : "";
      error = "cannot write " + path + ": " + option + " needs a regular file" + why +
              ", not a pipe or device";
      return false;
    }
    // Written in place, so only its own permission matters, not the directory's.
    if (pipe_or_device) {
      if (::access(path.c_str(), W_OK) != 0) {
        error = CannotWrite(path, errno);
        return false;
      }
      return true;
    }
  } else if (errno != ENOENT) {
    error = CannotWrite(path, errno);
    return false;
  }
  // A new file, or one replaced whole: the directory takes the temporary file and the rename.
  const std::string dir = DirectoryOf(FinalName(path));
  int reason = 0;
  if (::stat(dir.c_str(), &st) != 0) reason = errno;
  else if (!S_ISDIR(st.st_mode)) reason = ENOTDIR;
  else if (::access(dir.c_str(), W_OK | X_OK) != 0) reason = errno;
  if (reason != 0) {
    error = CannotWrite(path, reason);
    return false;
  }
  return true;
}

bool OutputFile::Create(const std::string& path, OutputKind kind, std::string& error,
                        const std::atomic<bool>* stop) {
  Discard();
  path_ = path;
  if (kind == OutputKind::kStream && NamesStandardOutput(path)) {
    // A duplicate, so that closing fd_ in Commit or Discard leaves the process's standard output
    // open.
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
      error = CannotWrite("standard output", errno);
      return false;
    }
    streaming_ = true;
    return true;
  }
  struct stat st;
  if (kind == OutputKind::kStream && ::stat(path.c_str(), &st) == 0 &&
      (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    fd_ = S_ISFIFO(st.st_mode) ? OpenPipe(path, stop)
                               : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno == EINTR ? "stopped while " + path + " waited for a reader"
                             : CannotWrite(path, errno);
      return false;
    }
    streaming_ = true;
    return true;
  }
  // Exclusively, so neither a link nor a file planted under the name is written through.
  target_ = FinalName(path);
  // In the target's own directory, since rename cannot move a file across file systems.
  fd_ = pc::CreateNewFile(TemporaryPrefixFor(target_), kTemporarySuffix, temporary_);
  if (fd_ < 0) {
    error = CannotWrite(path, errno);
    return false;
  }
  return true;
}

namespace {

// Writes all of `size` bytes, at `offset` or (when it is negative) at the end; false with
// errno set.
bool WriteAll(int fd, const char* p, std::size_t size, long long offset) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, p, size) : ::pwrite(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, and callers build their message from it.
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= std::size_t(n);
    // A negative offset has to stay negative, as it selects write() on every turn of the loop.
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

bool OutputFile::Write(const void* data, std::size_t size) {
  return WriteAll(fd_, static_cast<const char*>(data), size, -1);
}

// pwrite leaves the file position alone, so the next Write carries on where the last one ended.
// `offset` must not be negative, or the data goes to the current position instead.
bool OutputFile::WriteAt(const void* data, std::size_t size, long long offset) {
  return WriteAll(fd_, static_cast<const char*>(data), size, offset);
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = CannotWrite(path_, EBADF);
    return false;
  }
  // Closed before the rename because close can still report a failed write, and then the earlier
  // file must stay. fd_ is reset whatever the result, so Discard does not close the number again.
  const int closed = ::close(fd_);
  const int close_error = errno;
  fd_ = -1;
  if (closed != 0) {
    error = CannotWrite(path_, close_error);
    Discard();
    return false;
  }
  if (!streaming_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = CannotWrite(path_, errno);
    Discard();
    return false;
  }
  // The name is given up after the rename, so the destructor's Discard has nothing to unlink.
  temporary_.clear();
  streaming_ = false;
  return true;
}

// Harmless to repeat: each step leaves the state that makes the next call do nothing. path_ is
// kept for later messages.
void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  streaming_ = false;
}

bool IsTemporaryName(const std::string& file_name, const std::string& full_name) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  const std::string name = TemporaryStem(full_name);
  // The exact length is tested first, which keeps the indexing and the view below in range. For
  // 000123.png it is 10 + 12 = 22 bytes.
  if (file_name.size() != name.size() + kTemporaryExtra) return false;
  if (file_name.compare(0, name.size(), name) != 0 || file_name[name.size()] != '.') return false;
  const std::string_view letters(file_name.data() + name.size() + 1, pc::kRandomNameLetters);
  if (!pc::IsRandomNamePart(letters)) return false;
  return file_name.compare(file_name.size() - suffix, suffix, kTemporarySuffix) == 0;
}
