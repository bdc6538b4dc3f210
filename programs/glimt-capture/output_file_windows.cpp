// The capture tool's files on Windows: names are UTF-8 and reach the file system through the
// wide-character API. Each output is a regular file, written under its temporary name (created
// new, never through a link) and moved over the final name only when whole; "-" names
// standard output for a stream, as elsewhere. Named pipes and devices are not outputs here.
#include "programs/glimt-capture/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/wide_names.h"
#include "picture/new_file.h"

namespace {

constexpr char kTemporarySuffix[] = ".part";
constexpr std::size_t kTemporaryExtra = 1 + pc::kRandomNameLetters + sizeof kTemporarySuffix - 1;
constexpr std::size_t kLongestName = 255;  // UTF-16 units in one component on NTFS

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (slash == std::string::npos) return drive ? path.substr(0, 2) + "." : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a file's name its temporary files begin with: the whole name, or as much of it
// as leaves room for ".XXXXXX.part" in a file name, cut at a character's start.
std::string TemporaryStem(const std::string& name) {
  const std::size_t room = kLongestName - kTemporaryExtra;
  if (pc::WideFromUtf8(name).size() <= room) return name;
  std::size_t cut = name.size();
  while (cut > 0 && pc::WideFromUtf8(std::string_view(name).substr(0, cut)).size() > room) {
    --cut;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  }
  return name.substr(0, cut);
}

std::string TemporaryPrefixFor(const std::string& target) {
  const auto slash = target.find_last_of("/\\");
  const std::string stem = TemporaryStem(BaseOf(target)) + ".";
  return slash == std::string::npos ? stem : target.substr(0, slash + 1) + stem;
}

bool StandardOutputUsable() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && _fileno(stdout) >= 0;
}

}  // namespace

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || (path.size() > 2 && path.compare(0, 2, "-.") == 0 &&
                         path.find_first_of("/\\") == std::string::npos);
}

// Windows' links need rights a user seldom has: a name is written as given.
std::string FinalName(const std::string& path) { return path; }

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
  if (path.empty() || IsSeparator(path.back())) {
    error = option + " takes a file name, not '" + path + "'";
    return false;
  }
  if (NamesStandardOutput(path)) {
    if (kind != OutputKind::kStream) {
      error = option + " " + path + ": standard output takes only the log, a .mkv or .webm " +
              "video and the song; give a file name";
      return false;
    }
    if (!StandardOutputUsable()) {
      error = CannotWrite("standard output", EBADF);
      return false;
    }
    return true;
  }
  if (pc::WideFromUtf8(BaseOf(path)).size() > kLongestName) {
    error = CannotWrite(path, ENAMETOOLONG);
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
    error = CannotWrite(path, pc::ErrnoFromWindows(e));
    return false;
  }
  // A new file, or one replaced whole: the folder takes the temporary file and the move.
  const DWORD folder = GetFileAttributesW(pc::WideFromUtf8(DirectoryOf(path)).c_str());
  int reason = 0;
  if (folder == INVALID_FILE_ATTRIBUTES) reason = pc::ErrnoFromWindows(GetLastError());
  else if (!(folder & FILE_ATTRIBUTE_DIRECTORY)) reason = ENOTDIR;
  if (reason != 0) {
    error = CannotWrite(path, reason);
    return false;
  }
  return true;
}

bool OutputFile::Create(const std::string& path, OutputKind kind, std::string& error,
                        const std::atomic<bool>*) {
  Discard();
  path_ = path;
  if (kind == OutputKind::kStream && NamesStandardOutput(path)) {
    std::fflush(stdout);
    fd_ = StandardOutputUsable() ? _dup(_fileno(stdout)) : -1;
    if (fd_ < 0) {
      error = CannotWrite("standard output", errno ? errno : EBADF);
      return false;
    }
    _setmode(fd_, _O_BINARY);  // the bytes as written, no carriage returns added
    streaming_ = true;
    return true;
  }
  // Exclusively, so neither a link nor a file planted under the name is written through.
  target_ = FinalName(path);
  fd_ = pc::CreateNewFile(TemporaryPrefixFor(target_), kTemporarySuffix, temporary_);
  if (fd_ < 0) {
    error = CannotWrite(path, errno);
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
  if (!streaming_ &&
      !MoveFileExW(pc::WideFromUtf8(temporary_).c_str(), pc::WideFromUtf8(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = CannotWrite(path_, pc::ErrnoFromWindows(GetLastError()));
    Discard();
    return false;
  }
  temporary_.clear();
  streaming_ = false;
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileW(pc::WideFromUtf8(temporary_).c_str());
  temporary_.clear();
  streaming_ = false;
}

bool IsTemporaryName(const std::string& file_name, const std::string& full_name) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1;
  const std::string name = TemporaryStem(full_name);
  if (file_name.size() != name.size() + kTemporaryExtra) return false;
  if (file_name.compare(0, name.size(), name) != 0 || file_name[name.size()] != '.') return false;
  const std::string_view letters(file_name.data() + name.size() + 1, pc::kRandomNameLetters);
  if (!pc::IsRandomNamePart(letters)) return false;
  return file_name.compare(file_name.size() - suffix, suffix, kTemporarySuffix) == 0;
}
