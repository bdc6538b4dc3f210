// The emulated DOS: files in the real current directory (or the machine's own folder) with DOS
// error numbers, the
// conventional-memory arena, EMS and the multiplex interrupt. The read-only attribute is the
// file's owner-write permission, honoured here, so it holds even for a program run as root.
#include <fcntl.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "pc/machine_state.h"

namespace pc {
using detail::State;

namespace {

constexpr uint16_t kDosOutOfMemory = 8;
constexpr uint16_t kDosBadBlock = 9;
constexpr uint32_t kArenaParagraphs = 640 * 1024 / 16;

uint16_t ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case ENOSPC: return kDosDiskFull;
    default: return kDosAccessDenied;
  }
}

// DOS names here are plain names in the current directory; anything with a path is refused.
[[maybe_unused]] bool PlainName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Where a DOS name lies on the host.
[[maybe_unused]] std::string HostPath(std::string_view name) {
  const std::string& dir = State().setup.dos_directory;
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

#ifndef _WIN32
// Locks the file just created (or taken over) for the rest of its life; false when another
// program holds its lock. The lock's own descriptor keeps it across closes.
bool LockCreatedFile(std::string_view name, int fd) {
  auto& locks = State().locks;
  const std::string key(name);
  if (locks.count(key)) return true;  // ours already
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) locks[key] = kept;
  return true;
}

void UnlockFile(std::string_view name) {
  auto& locks = State().locks;
  auto it = locks.find(std::string(name));
  if (it == locks.end()) return;
  ::close(it->second);
  locks.erase(it);
}
#endif

}  // namespace

namespace detail {

void PowerOnDos() {
  auto& s = State();
  s.bytes_written = 0;
  s.memory.clear();
  uint32_t free_paragraphs = std::min(s.setup.conventional_free / 16, kArenaParagraphs);
  uint16_t first = uint16_t(kArenaParagraphs - free_paragraphs);
  s.memory.push_back({first, free_paragraphs, false});
}

void CloseAllFiles() {
  auto& s = State();
  for (auto& [handle, file] : s.files) ::close(file.fd);
  s.files.clear();
  for (auto& [name, fd] : s.locks) ::close(fd);
  s.locks.clear();
}

}  // namespace detail

#ifndef _WIN32  // Windows opens its files in dos_files_windows.cpp
uint16_t DosCreateFile(std::string_view name, uint16_t& handle) {
  auto& s = State();
  if (!PlainName(name)) return kDosPathNotFound;
  const std::string path = HostPath(name);
  // Opened without following a link and without blocking (a FIFO would wait for a reader),
  // and not yet truncated: what was opened is checked first. Only our own plain file will do;
  // a link of this name, symbolic or hard, would have us overwrite another file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0644);
  if (fd < 0) return ErrorFromErrno(errno);
  struct stat st;
  bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  // A file another program holds locked is in use: it is not truncated under it.
  if (ours) ours = LockCreatedFile(name, fd);
  if (!ours || (st.st_mode & S_IWUSR) == 0 || ::ftruncate(fd, 0) != 0) {  // read-only attribute
    ::close(fd);
    return kDosAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = s.next_handle++;
  s.files[handle] = {fd, true};
  return 0;
}

uint16_t DosCreateNewFile(std::string_view name, uint16_t& handle) {
  auto& s = State();
  if (!PlainName(name)) return kDosPathNotFound;
  // Exclusive: a link, a FIFO or a file of that name is there already, and stays as it is.
  int fd = ::open(HostPath(name).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? kDosFileExists : ErrorFromErrno(errno);
  LockCreatedFile(name, fd);
  handle = s.next_handle++;
  s.files[handle] = {fd, true};
  return 0;
}

uint16_t DosOpenFile(std::string_view name, uint16_t& handle) {
  auto& s = State();
  if (!PlainName(name)) return kDosPathNotFound;
  // Without blocking: a FIFO of that name would wait for a writer that never comes.
  int fd = ::open(HostPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = s.next_handle++;
  s.files[handle] = {fd, false};
  return 0;
}

#endif

uint16_t DosWriteFile(uint16_t handle, const void* data, uint16_t count, uint16_t& written) {
  auto& s = State();
  written = 0;
  auto it = s.files.find(handle);
  if (it == s.files.end() || !it->second.writable) return kDosInvalidHandle;
  std::size_t allowed = count;
  if (s.setup.disk_space)
    allowed = std::size_t(std::min<uint64_t>(
        count, *s.setup.disk_space - std::min(*s.setup.disk_space, s.bytes_written)));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (written < allowed) {
    ssize_t n = ::write(it->second.fd, p + written, allowed - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC) break;  // DOS reports a full disk as a short write
      return ErrorFromErrno(errno);
    }
    written = uint16_t(written + n);
  }
  s.bytes_written += written;
  return 0;
}

uint16_t DosReadFile(uint16_t handle, void* data, uint16_t count, uint16_t& read) {
  auto& s = State();
  read = 0;
  auto it = s.files.find(handle);
  if (it == s.files.end()) return kDosInvalidHandle;
  uint8_t* p = static_cast<uint8_t*>(data);
  while (read < count) {
    ssize_t n = ::read(it->second.fd, p + read, count - read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kDosAccessDenied;
    if (n == 0) break;
    read = uint16_t(read + n);
  }
  return 0;
}

uint16_t DosFileSize(uint16_t handle, uint32_t& size) {
  auto& s = State();
  auto it = s.files.find(handle);
  if (it == s.files.end()) return kDosInvalidHandle;
  struct stat st;
  if (::fstat(it->second.fd, &st) != 0) return kDosAccessDenied;
  size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFF));  // off_t may be 32 bits
  return 0;
}

uint16_t DosCloseFile(uint16_t handle) {
  auto& s = State();
  auto it = s.files.find(handle);
  if (it == s.files.end()) return kDosInvalidHandle;
  int result = ::close(it->second.fd);
  s.files.erase(it);
  return result == 0 ? 0 : kDosAccessDenied;
}

#ifndef _WIN32
uint16_t DosSetAttributes(std::string_view name, uint8_t attributes) {
  if (!PlainName(name)) return kDosPathNotFound;
  const std::string path = HostPath(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return ErrorFromErrno(errno);
  if (S_ISLNK(st.st_mode)) return kDosAccessDenied;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & 1) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return ErrorFromErrno(errno);
  return 0;
}

uint16_t DosDeleteFile(std::string_view name) {
  if (!PlainName(name)) return kDosPathNotFound;
  const std::string path = HostPath(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return ErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
  if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno);
  UnlockFile(name);
  return 0;
}

#endif

uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  auto& blocks = State().memory;
  uint32_t best = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].used) continue;
    if (blocks[i].paragraphs >= paragraphs && paragraphs > 0) {
      segment = blocks[i].segment;
      if (blocks[i].paragraphs > paragraphs)
        blocks.insert(blocks.begin() + i + 1, {uint16_t(blocks[i].segment + paragraphs),
                                               blocks[i].paragraphs - paragraphs, false});
      blocks[i].paragraphs = paragraphs;
      blocks[i].used = true;
      return 0;
    }
    best = std::max(best, blocks[i].paragraphs);
  }
  largest = uint16_t(std::min<uint32_t>(best, 0xFFFF));
  return kDosOutOfMemory;
}

uint16_t DosFree(uint16_t segment) {
  auto& blocks = State().memory;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].segment != segment || !blocks[i].used) continue;
    blocks[i].used = false;
    // Free neighbours merge, as DOS merges them on the next allocation.
    if (i + 1 < blocks.size() && !blocks[i + 1].used) {
      blocks[i].paragraphs += blocks[i + 1].paragraphs;
      blocks.erase(blocks.begin() + i + 1);
    }
    if (i > 0 && !blocks[i - 1].used) {
      blocks[i - 1].paragraphs += blocks[i].paragraphs;
      blocks.erase(blocks.begin() + i);
    }
    return 0;
  }
  return kDosBadBlock;
}

bool EmsFreePages(uint16_t& pages) {
  auto& s = State();
  if (!s.setup.ems_free_pages) return false;
  pages = *s.setup.ems_free_pages;
  return true;
}

uint16_t Multiplex(uint16_t ax) {
  auto& s = State();
  auto it = s.setup.multiplex.find(ax);
  return it == s.setup.multiplex.end() ? ax : it->second;
}

}  // namespace pc
