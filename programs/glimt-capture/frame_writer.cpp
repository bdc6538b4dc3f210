/*
 * Turns pictures into numbered PNG files in one folder and guards what that folder may hold.
 * CheckFramesDirectory only looks, while PrepareFramesDirectory creates the folder or, once the
 * same check passes, deletes an earlier run's frames. FramePool then takes pictures through Add,
 * and its threads compose, encode and write them in no fixed order, which is why each job carries
 * the index that names its file. The first write error is kept in error_ under mutex_, makes later
 * jobs be skipped and comes back from Finish.
 */
#include "programs/glimt-capture/frame_writer.h"

#ifdef _WIN32
#include <filesystem>

#include "pc/wide_names.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "programs/glimt-capture/output_file.h"
#include "picture/png_file.h"

// Index 42 in "out" gives "out/000042.png". The width is a minimum, and even a 20-digit index fits
// the buffer: 26 bytes with the slash, the extension and the final zero.
std::string FramePath(const std::string& dir, uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(index));
  return dir + name;
}

// Six digits, as FramePath writes them: a run stops at its time limit long before a seventh.
bool IsFrameName(const std::string& name) {
  constexpr std::size_t kDigits = 6;
  if (name.size() < kDigits) return false;
  for (std::size_t i = 0; i < kDigits; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  // Rebuilt from the digits and compared whole, so "000042.png" and "000042.png.part" match but
  // "000042.png.bak" does not, unless IsTemporaryName accepts it.
  const std::string frame = name.substr(0, kDigits) + ".png";
  return name == frame || name == frame + ".part" || IsTemporaryName(name, frame);
}

#ifndef _WIN32
namespace {

// Lists what `dir` holds that is not an earlier run's frame (a plain file of a frame's name;
// never a link); `frames` gets the frames.
bool ListFramesDirectory(const std::string& dir, std::vector<std::string>& frames,
                         std::string& other, std::string& error) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) {
    error = "--frames: cannot read " + dir + ": " + std::strerror(errno);
    return false;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = dir + "/" + name;
    if (IsFrameName(name)) {
      // lstat looks at the entry itself, so a link with a frame's name is not taken for a plain
      // file and ends up in `other`.
      const bool there = ::lstat(path.c_str(), &st) == 0;
      // A frame's temporary that another run renamed since the listing was read is gone, not
      // another kind of file: that run's lock is what refuses this one.
      if (!there && errno == ENOENT) continue;
      if (there && S_ISREG(st.st_mode)) {
        frames.push_back(path);
        continue;
      }
    }
    // Only the first foreign name is kept, as an example for the message; a directory named like a
    // frame lands here too.
    if (other.empty()) other = name;
  }
  ::closedir(listing);
  return true;
}

}  // namespace

bool CheckFramesDirectory(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "--frames takes a directory, not ''";
    return false;
  }
  // stat follows links, so a link to a directory is accepted as the frames directory, unlike a
  // link among the entries inside it.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = "--frames: " + CannotWrite(dir, errno);
      return false;
    }
    // Made at the start: its parent must take it.
    std::string parent = dir;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    // Trailing slashes had to go first, or "out/run1/" would yield itself as its parent. Now it
    // yields "out", while "frames" yields "." and "/frames" yields "/".
    const auto slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
    // Making an entry in a directory needs both write and search permission on it.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
      error = "--frames: cannot create " + dir + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = "--frames " + dir + " is not a directory";
    return false;
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    error = "--frames: " + CannotWrite(dir, errno);
    return false;
  }
  std::vector<std::string> frames;
  std::string other;
  if (!ListFramesDirectory(dir, frames, other, error)) return false;
  if (!other.empty()) {
    error = "--frames " + dir + " holds other files than frames (" + other +
            "): give a new or empty directory";
    return false;
  }
  return true;
}

// Creates one level only, so the parent must exist. In a directory already there, the check comes
// before the first removal: one that holds a foreign file is refused with its old frames
// untouched.
bool PrepareFramesDirectory(const std::string& dir, std::string& error) {
  if (::mkdir(dir.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) {
    error = "--frames: cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!CheckFramesDirectory(dir, error)) return false;
  std::vector<std::string> frames;
  std::string other;
  if (!ListFramesDirectory(dir, frames, other, error)) return false;
  for (const std::string& frame : frames) {
    // A frame that has vanished since the listing is as good as removed.
    if (::unlink(frame.c_str()) != 0 && errno != ENOENT) {
      error = "--frames: cannot remove " + frame + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

#else
// Windows: the same checks through std::filesystem, whose names there are wide; a link
// (a symbolic link or a junction) is never a frame.
namespace {

std::filesystem::path WidePath(const std::string& utf8) { return pc::WideFromUtf8(utf8); }

bool ListFramesDirectory(const std::string& dir, std::vector<std::string>& frames,
                         std::string& other, std::string& error) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(WidePath(dir), ec)) {
    const std::string name = pc::Utf8FromWide(entry.path().filename().native());
    if (IsFrameName(name)) {
      std::error_code type_ec;
      // symlink_status does not follow links, so a link is seen as a link and falls through to
      // `other`.
      const auto type = entry.symlink_status(type_ec).type();
      // A frame's temporary that another run renamed since the listing was read is gone.
      if (type == std::filesystem::file_type::not_found) continue;
      if (type == std::filesystem::file_type::regular) {
        frames.push_back(dir + "/" + name);
        continue;
      }
    }
    if (other.empty()) other = name;
  }
  // If the directory cannot be opened, the iterator starts at its end: the loop is skipped and the
  // reason is found here.
  if (ec) {
    error = "--frames: cannot read " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool CheckFramesDirectory(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "--frames takes a directory, not ''";
    return false;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(WidePath(dir), ec);
  if (!std::filesystem::exists(status)) return true;  // made at the start
  if (!std::filesystem::is_directory(status)) {
    error = "--frames " + dir + " is not a directory";
    return false;
  }
  std::vector<std::string> frames;
  std::string other;
  if (!ListFramesDirectory(dir, frames, other, error)) return false;
  if (!other.empty()) {
    error = "--frames " + dir + " holds other files than frames (" + other +
            "): give a new or empty directory";
    return false;
  }
  return true;
}

bool PrepareFramesDirectory(const std::string& dir, std::string& error) {
  std::error_code ec;
  // False with `ec` clear means that the directory was already there, which leads on to the check
  // and the clearing below.
  if (std::filesystem::create_directory(WidePath(dir), ec)) return true;
  if (ec) {
    error = "--frames: cannot create " + dir + ": " + ec.message();
    return false;
  }
  if (!CheckFramesDirectory(dir, error)) return false;
  std::vector<std::string> frames;
  std::string other;
  if (!ListFramesDirectory(dir, frames, other, error)) return false;
  for (const std::string& frame : frames) {
    // Removing a file that is already gone sets no error, so it does not stop the clearing.
    std::filesystem::remove(WidePath(frame), ec);
    if (ec) {
      error = "--frames: cannot remove " + frame + ": " + ec.message();
      return false;
    }
  }
  return true;
}
#endif

FramePool::FramePool(std::string dir, int threads, std::size_t queue_limit)
    : dir_(std::move(dir)), jobs_(queue_limit) {
  // Started in the body, when every member that Work uses has been constructed.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

// Joins threads that are still running, since destroying a joinable std::thread ends the program.
// After an explicit Finish there are none left to join.
FramePool::~FramePool() {
  std::string ignored;
  Finish(ignored);
}

bool FramePool::Failed() {
  std::lock_guard lock(mutex_);
  return !error_.empty();
}

// False once a frame has failed, so the caller can learn of a write error before Finish.
bool FramePool::Add(const pc::Picture& picture, uint64_t index) {
  return !Failed() && jobs_.Push({picture, index});
}

// The PNG is complete in memory before the path is touched, so an encoder failure writes nothing
// there.
bool FramePool::WriteFrame(const std::string& path, const pc::ComposedPicture& shown,
                           std::vector<uint8_t>& png, std::string& error) {
  if (!pc::EncodePicturePng(shown, png)) {
    error = "cannot write " + path + ": the PNG encoder failed";
    return false;
  }
  return WriteWholeFile(path, png.data(), png.size(), error);
}

void FramePool::Work() {
  // Each thread has its own pair of buffers, reused from job to job.
  pc::ComposedPicture shown;
  std::vector<uint8_t> png;
  while (std::optional<Job> job = jobs_.Pop()) {
    if (Failed()) continue;  // the run goes on; the frames after a failure are not written
    pc::ComposePicture(job->picture, shown);
    std::string error;
    if (!WriteFrame(FramePath(dir_, job->index), shown, png, error)) {
      {
        // The lock covers only error_ and is released before the queue is cleared. When several
        // threads fail, the first message stays.
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = error;
      }
      jobs_.Clear();
    }
  }
}

// Joins before reading error_, so a failure in the last frames is reported too. `error` is
// overwritten either way and is empty on success.
bool FramePool::Finish(std::string& error) {
  jobs_.Close();
  for (auto& t : threads_) t.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  error = error_;
  return error_.empty();
}
