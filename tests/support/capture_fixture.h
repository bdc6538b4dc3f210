// Running the program on the capture machine from a test: a fresh temporary current
// directory, the scripted menu answer, and what the run printed, logged and showed.
#pragma once

#include <unistd.h>

#include <cstdint>
#ifdef _WIN32
#include <random>
#endif
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hosts/capture/capture_machine.h"
#include "hosts/capture/menu_script.h"
#include "shell/program.h"

namespace testing_support {

// A temporary directory made the current one for the test's lifetime.
class TempCurrentDirectory {
 public:
  TempCurrentDirectory() {
    old_ = std::filesystem::current_path();
#ifdef _WIN32
    // No mkdtemp: a random name, made new.
    std::random_device entropy;
    do {
      path_ = std::filesystem::temp_directory_path() / ("glimt-test-" + std::to_string(entropy()));
    } while (!std::filesystem::create_directory(path_));
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "glimt-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
#endif
    std::filesystem::current_path(path_);
  }
  ~TempCurrentDirectory() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  bool Holds(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::symlink_status(path_ / name, ignored).type() !=
           std::filesystem::file_type::not_found;
  }

 private:
  std::filesystem::path old_, path_;
};

// A capture machine powered on for the test's lifetime, for calling routines directly.
class PoweredMachine {
 public:
  explicit PoweredMachine(pc::CaptureOptions options = {}) : backend_(std::move(options)) {
    pc::InstallBackend(&backend_);
  }
  ~PoweredMachine() { pc::InstallBackend(nullptr); }
  pc::CaptureBackend& backend() { return backend_; }

 private:
  pc::CaptureBackend backend_;
};

struct ShowRun {
  int code = -1;
  std::vector<std::string> console;
  std::vector<pc::CaptureEvent> log;
  std::vector<uint64_t> frame_hashes;  // one per refresh
  std::vector<uint8_t> modes;          // video mode of each refresh
};

// 64-bit FNV-1a over whatever is added to it.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, std::size_t n) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  }
};

// A hash of the picture as shown: the composed pixels, so that colours changed during the
// refresh count where the beam showed them.
inline uint64_t HashPicture(const pc::Picture& p) {
  pc::ComposedPicture shown;
  pc::ComposePicture(p, shown);
  Fnv hash;
  hash.Add(&shown.indexed, sizeof shown.indexed);
  if (shown.indexed) {
    hash.Add(shown.pixels.data(), shown.pixels.size());
    hash.Add(shown.palette.data(), sizeof shown.palette);
  } else {
    // Whole pixels at a time: text-mode refreshes are 288,000 of them.
    for (uint32_t v : shown.rgb) hash.h = (hash.h ^ v) * 1099511628211ull;
  }
  return hash.h;
}

// Runs the program with `arguments` from scene `first_scene`; the menu is answered with `sound`
// unless it is empty.
inline ShowRun RunShow(const std::vector<std::string>& arguments, const std::string& sound = "none",
                       const std::function<void(pc::CaptureOptions&)>& tweak = {},
                       int first_scene = 1) {
  ShowRun run;
  pc::CaptureOptions options;
  pc::MenuScript menu(sound, 0.0);
  pc::CaptureBackend* backend = nullptr;
  if (!sound.empty()) options.on_poll = [&](double now) { menu.Poll(*backend, now); };
  options.on_refresh = [&](const pc::Picture& p, uint64_t) {
    run.frame_hashes.push_back(HashPicture(p));
    run.modes.push_back(p.mode);
  };
  if (tweak) tweak(options);
  pc::CaptureBackend machine(options);
  backend = &machine;
  run.code = pc::RunCaptured(machine, [&] { return RunProgram(arguments, first_scene); });
  run.console = machine.ConsoleLines();
  run.log = machine.Events();
  return run;
}

}  // namespace testing_support
