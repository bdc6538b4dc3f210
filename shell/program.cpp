// The program's entry on the emulated PC: start-up, the shell, and every end through the exit
// handlers, with a pending run-time error report written last.
#include "shell/program.h"

#include "gfx/objects3d.h"
#include "gfx/screen.h"
#include "pc/console.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/exit_procs.h"
#include "runtime/heap.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "shell/module_image.h"
#include "shell/shell.h"

namespace {

// What DOS loads and reserves for the program: its PSP, code and tables, the built-in song,
// the stack and the scene heap.
uint32_t ProgramBytes() {
  return 256 + 48 * 1024 + uint32_t(kModuleImageSize) + 16000 + kHeapLimit;
}

void RestoreTimerAtExit() { RestoreTimer(); }

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, int first_scene) {
  int code = 0;
  try {
    uint16_t segment, largest;
    if (pc::DosAllocate(uint16_t((ProgramBytes() + 15) / 16), segment, largest) != 0) {
      pc::ConsoleWriteLine("Program too big to fit in memory");
      pc::EndProgram(8);
    }
    // The start-up set-up, in its order: the band corners of the 3D band, EMS detection (the
    // memory report asks the driver itself), the console (fresh with the machine), the player.
    RandSeed = 0;  // the run time's generator starts afresh with every program load
    SetBandCorners();
    // The palette tables start as DOS loads the program, zero: scenes leave entries that later
    // scenes fade (TargetPalette 254 and 255 among them), so a second run in one process must
    // not start from the first one's.
    CurrentPalette = {};
    TargetPalette = {};
    HeapRelease(0);
    AddExitProc(&RestoreTimerAtExit);
    StartupPlayer();
    RunShell(arguments, first_scene);
  } catch (const pc::ProgramEnd& end) {
    code = end.code;
  }
  try {
    RunExitProcs();
  } catch (const pc::ProgramEnd&) {
  }
  std::string report = TakeRunTimeErrorReport();
  if (!report.empty()) pc::ConsoleWriteLine(report);
  pc::ConsoleFlush();
  return code;
}
