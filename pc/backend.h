// What stands behind the emulated PC: a clock, a display, a keyboard and a sound output.
// The desktop backend (SDL2, wall clock) runs `glimt`; the capture backend (virtual clock,
// scripted keys, pictures and sound kept in memory or written to files) runs `glimt-capture`
// and the tests. The emulated PC's state and every DOS/BIOS/hardware rule live above this
// interface, in pc/, and are the same for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "pc/setup.h"

namespace pc {

struct Picture;

class Backend {
 public:
  virtual ~Backend() = default;

  // Emulated seconds since the machine started.
  virtual double Now() = 0;
  // Returns once emulated time has reached `t` (the desktop sleeps and pumps its events;
  // the capture machine moves its clock). Never returns before `t`.
  virtual void WaitUntil(double t) = 0;
  // True when emulated time moves only when the machine waits (the capture machine); a
  // frame copy with no retrace wait before it then counts as one, so loops that never wait
  // still move the clock. On a wall clock, time moves by itself.
  virtual bool VirtualClock() const { return false; }
  // Seconds since midnight at the moment the machine started (the BIOS count starts there).
  virtual double TimeOfDayAtStart() = 0;

  // How the PC is equipped (DOS memory, EMS, multiplex answers, injected faults).
  virtual const MachineSetup& Setup() const {
    static const MachineSetup plain;
    return plain;
  }

  // The video mode was set: the display is needed from now on (the desktop opens its window
  // here or at the first refresh; without a display it reports and ends the program with 1).
  virtual void VideoModeChanged(uint8_t mode) { (void)mode; }

  // Delivers pending input (through KeyEvent / HoldEscape) and anything else due now.
  virtual void Poll() = 0;

  // Refresh `index` (0, 1, 2, ... at 70.086 Hz) has ended and shows `picture`.
  virtual void RefreshEnded(const Picture& picture, uint64_t index) = 0;

  // A completed console line, CP437 translated to UTF-8 (standard output, the capture log).
  virtual void ConsoleLine(std::string_view utf8) = 0;
  // A scene started or ended at this song position (the capture log and statistics).
  virtual void SceneChanged(SceneEvent event, int scene, uint16_t order, uint8_t row) {
    (void)event, (void)scene, (void)order, (void)row;
  }

  // Sound output. Frames are interleaved floats, `channels` per frame.
  virtual int SoundOutputCount() = 0;
  virtual std::string SoundOutputName(int index) = 0;
  virtual uint32_t SoundOutputMaxRate(SoundOutput kind, int index) = 0;
  virtual bool OpenSound(SoundOutput kind, int index, uint32_t& rate, bool& stereo) = 0;
  // Frames the output can take now without running ahead of what it plays.
  virtual std::size_t SoundFramesWanted() = 0;
  virtual void SoundWrite(const float* frames, std::size_t count) = 0;
  // Frames heard so far (written, on the capture machine).
  virtual uint64_t SoundFramesHeard() = 0;
  virtual void CloseSound() = 0;
};

// Makes `backend` the machine's backend and powers the PC on (fresh state); nullptr detaches.
void InstallBackend(Backend* backend);

// Input from backends.
// A key went down or up: its set-1 scan code (release = make | 80h) joins the keyboard
// controller's queue, and a press with a nonzero `bios_key` (ASCII low, scan code high) the
// BIOS queue for INT 16h. Port 60h shows the oldest code not yet seen and keeps it until the
// program has read it during a refresh that showed it whole; the next takes its place as that
// refresh ends. So every key reaches a program that polls once a frame, however short the
// press, and a key held stays on the port. The queue holds 16 codes and drops its oldest.
void KeyEvent(uint8_t scan_code, bool pressed, uint16_t bios_key);
// Esc goes down and stays down for the rest of the run (window closed, SIGINT, SIGTERM).
void HoldEscape();

}  // namespace pc
