// The capture tool's files on Windows: names are UTF-8 and reach the file system through the
// wide-character API. Each output is a regular file, written under its temporary name (created
// new, never through a link) and moved over the final name only when whole. Windows keeps no
// pipes among the files, so every output here is a file.
#include "programs/glimt-capture/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "pc/wide_names.h"

namespace {

constexpr char kTemporarySuffix[] = ".part";
constexpr int kRandomLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string RandomLetters() {
  std::random_device entropy;
  std::string letters;
  for (int i = 0; i < kRandomLetters; ++i) letters += kLetters[entropy() % (sizeof kLetters - 1)];
  return letters;
}

// The C library's number for what Windows said, so that every message reads alike.
int ErrnoFromWindows(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    default: return EIO;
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

bool CheckOutputPath(const std::string& option, const std::string& path, OutputKind,
                     std::string& error) {
  if (path.empty() || IsSeparator(path.back())) {
    error = option + " takes a file name, not '" + path + "'";
    return false;
  }
  const DWORD attributes = GetFileAttributesW(pc::WideFromUtf8(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      error = CannotWrite(path, EISDIR);
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      error = CannotWrite(path, EACCES);
      return false;
    }
  } else if (const DWORD e = GetLastError(); e != ERROR_FILE_NOT_FOUND) {
    error = CannotWrite(path, ErrnoFromWindows(e));
    return false;
  }
  // A new file, or one replaced whole: the folder takes the temporary file and the move.
  const DWORD folder = GetFileAttributesW(pc::WideFromUtf8(DirectoryOf(path)).c_str());
  int reason = 0;
  if (folder == INVALID_FILE_ATTRIBUTES) reason = ErrnoFromWindows(GetLastError());
  else if (!(folder & FILE_ATTRIBUTE_DIRECTORY)) reason = ENOTDIR;
  if (reason != 0) {
    error = CannotWrite(path, reason);
    return false;
  }
  return true;
}

bool OutputFile::Create(const std::string& path, OutputKind, std::string& error,
                        const std::atomic<bool>*) {
  Discard();
  path_ = path;
  // Exclusively, so neither a link nor a file planted under the name is written through.
  int reason = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && reason == EEXIST; ++attempt) {
    temporary_ = path + "." + RandomLetters() + kTemporarySuffix;
    const HANDLE file = CreateFileW(pc::WideFromUtf8(temporary_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      reason = ErrnoFromWindows(GetLastError());
      continue;
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(file);
      DeleteFileW(pc::WideFromUtf8(temporary_).c_str());
      reason = EMFILE;
    }
  }
  if (fd_ < 0) {
    error = CannotWrite(path, reason);
    temporary_.clear();
    return false;
  }
  return true;
}

namespace {

bool WriteAll(int fd, const char* p, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : unsigned(size);
    const int n = _write(fd, p, chunk);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

}  // namespace

bool OutputFile::Write(const void* data, std::size_t size) {
  return WriteAll(fd_, static_cast<const char*>(data), size);
}

// As pwrite: at `offset`, and the end stays where the next Write goes.
bool OutputFile::WriteAt(const void* data, std::size_t size, long long offset) {
  const long long end = _lseeki64(fd_, 0, SEEK_CUR);
  if (end < 0 || _lseeki64(fd_, offset, SEEK_SET) < 0) return false;
  const bool written = WriteAll(fd_, static_cast<const char*>(data), size);
  const int write_error = errno;
  if (_lseeki64(fd_, end, SEEK_SET) < 0) return false;
  errno = write_error;
  return written;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = CannotWrite(path_, EBADF);
    return false;
  }
  const int closed = _close(fd_);
  const int close_error = errno;
  fd_ = -1;
  if (closed != 0) {
    error = CannotWrite(path_, close_error);
    Discard();
    return false;
  }
  if (!MoveFileExW(pc::WideFromUtf8(temporary_).c_str(), pc::WideFromUtf8(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = CannotWrite(path_, ErrnoFromWindows(GetLastError()));
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileW(pc::WideFromUtf8(temporary_).c_str());
  temporary_.clear();
  streaming_ = false;
}

bool IsTemporaryName(const std::string& file_name, const std::string& name) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  if (file_name.size() != name.size() + 1 + kRandomLetters + suffix) return false;
  if (file_name.compare(0, name.size(), name) != 0 || file_name[name.size()] != '.') return false;
  for (int i = 0; i < kRandomLetters; ++i)
    if (!std::strchr(kLetters, file_name[name.size() + 1 + i]) || file_name[name.size() + 1 + i] == 0) return false;
  return file_name.compare(file_name.size() - suffix, suffix, kTemporarySuffix) == 0;
}
