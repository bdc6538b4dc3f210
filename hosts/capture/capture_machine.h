// The capture machine: a virtual clock that moves one display refresh per retrace wait, keys
// from a script of timed events, and every refresh picture and sound frame handed to whoever
// runs it (glimt-capture writes them to files, the tests look at them in memory).
// A run on it is the same every time, and as fast as the processor allows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/backend.h"
#include "picture/compose.h"
#include "pc/setup.h"

namespace pc {

struct ScriptedKey {
  double time;        // emulated seconds
  uint8_t scan_code;  // set-1 make code
  bool pressed;
  uint16_t bios_key = 0;  // queued for INT 16h on a press when nonzero
};

// One line of the capture's event log, as the machine saw it happen.
struct CaptureEvent {
  enum class Kind : uint8_t { Console, SceneStarted, SceneEnded, Exit };
  double t = 0;          // emulated seconds
  uint64_t refresh = 0;  // refreshes ended so far
  Kind kind = Kind::Console;
  std::string text;  // Console: the line, UTF-8
  int scene = 0;     // SceneStarted / SceneEnded: the scene and the song position
  uint16_t order = 0;
  uint8_t row = 0;
  int code = 0;  // Exit: the program's exit code
  bool operator==(const CaptureEvent&) const = default;
};

struct CaptureOptions {
  std::vector<ScriptedKey> keys;  // in time order
  MachineSetup setup;
  double time_of_day = 12 * 3600.0;  // the BIOS count starts at noon
  // Called for every ended refresh (the menu's included); may be empty.
  std::function<void(const Picture&, uint64_t index)> on_refresh;
  // Called with every block of sound frames written to the card.
  std::function<void(const float* frames, std::size_t count, uint32_t rate, int channels)> on_sound;
  // Called for every event of the log as it happens.
  std::function<void(const CaptureEvent& event)> on_event;
  // Called once per refresh before keys are delivered: lets a caller react to the screen
  // (the scripted menu answer looks at the machine); may be empty.
  std::function<void(double now)> on_poll;
  // From this emulated time on Esc is held down, whatever other keys do (negative: never).
  double hold_escape_at = -1;
  // Set from outside (a stop signal's handler): Esc is held down from the next moment of
  // emulated time on, so that what the program does in the current instant (writing, loading
  // and removing its module file) is done first. May be null.
  const std::atomic<bool>* stop_requested = nullptr;
  bool echo_console = false;  // also write completed console lines to standard output
  // A run that reaches this much emulated time is stuck (waiting for a key that never comes).
  double time_limit = 1800.0;
};

class CaptureBackend : public Backend {
 public:
  explicit CaptureBackend(CaptureOptions options);

  double Now() override;
  void WaitUntil(double t) override;
  double TimeOfDayAtStart() override;
  bool VirtualClock() const override { return true; }
  void Poll() override;
  void RefreshEnded(const Picture& picture, uint64_t index) override;
  void ConsoleLine(std::string_view utf8) override;
  void SceneChanged(SceneEvent event, int scene, uint16_t order, uint8_t row) override;
  int SoundOutputCount() override;
  std::string SoundOutputName(int index) override;
  uint32_t SoundOutputMaxRate(SoundOutput kind, int index) override;
  bool OpenSound(SoundOutput kind, int index, uint32_t& rate, bool& stereo) override;
  std::size_t SoundFramesWanted() override;
  void SoundWrite(const float* frames, std::size_t count) override;
  uint64_t SoundFramesHeard() override;
  void CloseSound() override;

  // Adds a key event at or after the current time (for callers that script as they go).
  void AddKey(const ScriptedKey& key);
  const MachineSetup& Setup() const override { return options_.setup; }
  const std::vector<std::string>& ConsoleLines() const { return console_; }
  const std::vector<CaptureEvent>& Events() const { return events_; }
  uint64_t RefreshCount() const { return refreshes_; }
  // The emulated time at which the sound output now open (or last open) was opened: its first
  // frame sounds then.
  double SoundStartTime() const { return sound_start_; }

  // Logs an event, stamped with the time and the refreshes ended so far.
  void Log(CaptureEvent event);

 private:
  CaptureOptions options_;
  double now_ = 0.0;
  double stop_seen_at_ = -1;  // when a stop request was first seen
  std::size_t next_key_ = 0;
  uint64_t refreshes_ = 0;
  std::vector<std::string> console_;
  std::vector<CaptureEvent> events_;
  bool sound_open_ = false;
  bool sound_silent_ = false;
  uint32_t sound_rate_ = 0;
  int sound_channels_ = 2;
  uint64_t sound_written_ = 0;
  double sound_start_ = 0.0;
};

// Powers a fresh capture machine on, runs `program` on it (the program's entry, returning its
// exit code), logs the exit and detaches the machine again.
int RunCaptured(CaptureBackend& backend, const std::function<int()>& program);

}  // namespace pc
