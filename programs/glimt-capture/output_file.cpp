#include "programs/glimt-capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "picture/new_file.h"

namespace {

constexpr char kTemporarySuffix[] = ".part";

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A pipe takes a writer only once someone reads it: wait for one, but not past a stop.
int OpenPipe(const std::string& path, const std::atomic<bool>* stop) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (stop && stop->load()) {
      errno = EINTR;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error) {
  OutputFile file;
  if (!file.Create(path, OutputKind::kSeekable, error)) return false;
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
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = CannotWrite(path, EISDIR);
      return false;
    }
    const bool pipe_or_device = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(pipe_or_device && kind == OutputKind::kStream)) {
      error = "cannot write " + path + ": " + option + " needs a regular file (it goes back to fill in sizes)," +
              " not a pipe or device";
      return false;
    }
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
  const std::string dir = DirectoryOf(path);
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
  struct stat st;
  if (kind == OutputKind::kStream && ::stat(path.c_str(), &st) == 0 &&
      (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    fd_ = S_ISFIFO(st.st_mode) ? OpenPipe(path, stop)
                               : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno == EINTR ? "stopped while " + path + " waited for a reader" : CannotWrite(path, errno);
      return false;
    }
    streaming_ = true;
    return true;
  }
  // Exclusively, so neither a link nor a file planted under the name is written through.
  fd_ = pc::CreateNewFile(path + ".", kTemporarySuffix, temporary_);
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
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= std::size_t(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

bool OutputFile::Write(const void* data, std::size_t size) {
  return WriteAll(fd_, static_cast<const char*>(data), size, -1);
}

bool OutputFile::WriteAt(const void* data, std::size_t size, long long offset) {
  return WriteAll(fd_, static_cast<const char*>(data), size, offset);
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = CannotWrite(path_, EBADF);
    return false;
  }
  const int closed = ::close(fd_);
  const int close_error = errno;
  fd_ = -1;
  if (closed != 0) {
    error = CannotWrite(path_, close_error);
    Discard();
    return false;
  }
  if (!streaming_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = CannotWrite(path_, errno);
    Discard();
    return false;
  }
  temporary_.clear();
  streaming_ = false;
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  streaming_ = false;
}

bool IsTemporaryName(const std::string& file_name, const std::string& name) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (file_name.size() != name.size() + 1 + pc::kRandomNameLetters + suffix) return false;
  if (file_name.compare(0, name.size(), name) != 0 || file_name[name.size()] != '.') return false;
  const std::string_view letters(file_name.data() + name.size() + 1, pc::kRandomNameLetters);
  if (!pc::IsRandomNamePart(letters)) return false;
  return file_name.compare(file_name.size() - suffix, suffix, kTemporarySuffix) == 0;
}
