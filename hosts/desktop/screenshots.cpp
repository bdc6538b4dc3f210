/*
 * Encodes the refresh on screen, and the window's own pixels when given, as PNG files in a `glimt`
 * folder that is created on demand. SaveScreenshot asks PicturesDirectory for that folder, builds
 * a stem from the local time, encodes each picture in memory and hands the bytes to WriteNew.
 * WriteNew fills a temporary file and gives it its final name only once it is written and closed.
 * The second file's name derives from the first's, so the first must be in place before it.
 * Without GLIMT_SCREENSHOTS one stub that always fails replaces all this.
 */
#include "hosts/desktop/screenshots.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "pc/wide_names.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "hosts/desktop/pictures_folder.h"
#ifdef GLIMT_SCREENSHOTS
#include "picture/new_file.h"
#include "picture/png_file.h"
#endif

namespace desktop {

#ifndef GLIMT_SCREENSHOTS
bool SaveScreenshot(const pc::Picture&, const std::vector<uint32_t>&, int, int, std::string&,
                    std::string&, std::string& error) {
  error = "this glimt was built without libpng";
  return false;
}
#else

namespace {

#ifdef _WIN32
// Windows: the folder's name as UTF-8, as the program keeps every name.
std::string PicturesDirectory(std::string& error) {
  const std::filesystem::path base = PicturesFolder(std::getenv, error);
  if (base.empty()) return "";
  const std::filesystem::path dir = base / L"glimt";
  // An existing folder is no error to create_directories, so `ec` and the check below decide, not
  // its return value.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string name = pc::Utf8FromWide(dir.native());
  if (ec || !std::filesystem::is_directory(dir)) {
    error = "cannot create " + name + ": " + (ec ? ec.message() : "not a directory");
    return "";
  }
  return name;
}

// As the form below, with a move that fails on a name already taken in place of the link.
bool WriteNew(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& png,
              std::string& saved, std::string& error) {
  std::string temporary;
  const int fd = pc::CreateNewFile(dir + "\\.glimt-", ".tmp", temporary);
  if (fd < 0) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  const std::wstring wide_temporary = pc::WideFromUtf8(temporary);
  bool written = true;
  for (std::size_t done = 0; written && done < png.size();) {
    // _write returns an int, so a chunk of at most 1 << 30 bytes keeps the count within its range.
    const std::size_t chunk = std::min<std::size_t>(png.size() - done, 1u << 30);
    const int n = _write(fd, png.data() + done, unsigned(chunk));
    written = n > 0;
    if (written) done += std::size_t(n);
  }
  // The message is built before _close, which may change errno.
  if (!written) error = temporary + ": " + std::strerror(errno);
  if (_close(fd) != 0 && written) {
    error = temporary + ": " + std::strerror(errno);
    written = false;
  }
  for (int n = 1; written && n < 1000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".png");
    if (MoveFileExW(wide_temporary.c_str(), pc::WideFromUtf8(dir + "\\" + name).c_str(), 0)) {
      saved = name;
      return true;
    }
    const DWORD e = GetLastError();
    // Only a taken name is worth the next number; another failure ends the search.
    if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) {
      error = dir + "\\" + name + ": " + std::strerror(pc::ErrnoFromWindows(e));
      break;
    }
  }
  if (error.empty()) error = "no free name for " + stem;
  DeleteFileW(wide_temporary.c_str());
  return false;
}
#else
std::string PicturesDirectory(std::string& error) {
  const std::filesystem::path base = PicturesFolder(std::getenv, error);
  if (base.empty()) return "";
  const std::filesystem::path dir = base / "glimt";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    error = "cannot create " + dir.string() + ": " + (ec ? ec.message() : "not a directory");
    return "";
  }
  return dir.string();
}

// Writes `png` under a temporary name of its own, made new in `dir` (never through a link or
// over a file planted there), and links it into place under `name` or, when that is taken,
// `name-2`, `name-3`...: an existing file is never overwritten, and no half-written file ever
// carries a screenshot's name.
bool WriteNew(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& png,
              std::string& saved, std::string& error) {
  std::string temporary;
  const int fd = pc::CreateNewFile(dir + "/.glimt-", ".tmp", temporary);
  if (fd < 0) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  // Stays true for an empty `png`, which skips the loop.
  bool written = true;
  for (std::size_t done = 0; written && done < png.size();) {
    const ssize_t n = write(fd, png.data() + done, png.size() - done);
    // A signal that interrupts the write before any byte went out is no failure: the same bytes
    // are tried again.
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += std::size_t(n);
  }
  if (!written) error = temporary + ": " + std::strerror(errno);
  // Closed in every case, but a close error counts only when the writes succeeded, so the first
  // reason is kept. It comes before the link because some write errors show up only here.
  if (close(fd) != 0 && written) {
    error = temporary + ": " + std::strerror(errno);
    written = false;
  }
  for (int n = 1; written && n < 1000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".png");
    if (link(temporary.c_str(), (dir + "/" + name).c_str()) == 0) {
      // The link gave the file a second name, so removing the temporary one leaves the data in
      // place.
      unlink(temporary.c_str());
      saved = name;
      return true;
    }
    if (errno != EEXIST) {
      error = dir + "/" + name + ": " + std::strerror(errno);
      break;
    }
  }
  // Still empty when all 999 names were taken, provided the caller passed `error` in empty.
  if (error.empty()) error = "no free name for " + stem;
  unlink(temporary.c_str());
  return false;
}
#endif

}  // namespace

bool SaveScreenshot(const pc::Picture& picture, const std::vector<uint32_t>& shown, int shown_width,
                    int shown_height, std::string& saved, std::string& folder, std::string& error) {
  const std::string dir = PicturesDirectory(error);
  if (dir.empty()) return false;
#ifdef _WIN32
  // `dir` is UTF-8, while a path made from a narrow string would be read in the system's code
  // page; FolderForPeople would therefore garble names outside ASCII.
  folder = dir;
#else
  folder = FolderForPeople(dir, std::getenv);
#endif
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // Takes 23 characters and the terminator for a four-digit year. Two screenshots within one
  // second get the same stem, which WriteNew tells apart by number.
  std::strftime(stamp, sizeof stamp, "glimt-%Y-%m-%d-%H%M%S", &local);
  pc::ComposedPicture refresh;
  pc::ComposePicture(picture, refresh);
  std::vector<uint8_t> png;
  if (!pc::EncodePicturePng(refresh, png)) {
    error = "cannot make the PNG picture";
    return false;
  }
  if (!WriteNew(dir, stamp, png, saved, error)) return false;
  // With no window pixels the first file alone is a success.
  if (shown.empty()) return true;
  // The shown picture carries the first file's stem, so the two stay side by side.
  std::string stem = saved.substr(0, saved.size() - 4);
  // For a first file ending in `-2.png` and a window of 1280 by 800, the stem now ends in
  // `-2-1280x800`.
  stem.append("-")
      .append(std::to_string(shown_width))
      .append("x")
      .append(std::to_string(shown_height));
  std::string shown_name;
  if (!pc::EncodePngRgb(shown_width, shown_height, shown.data(), png)) {
    error = "cannot make the PNG picture";
    return false;
  }
  // The second name stays here: the caller learns only the first. A failure now returns false with
  // the first file already written and `saved` set.
  return WriteNew(dir, stem, png, shown_name, error);
}
#endif

}  // namespace desktop
