// The main sequence: command line, environment check, menu, module file, player, memory
// report, graphics with the fast timer, the six scenes, and the shutdown to the credits line.
#include "shell/shell.h"

#include <string>

#include "pc/console.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/exit_procs.h"
#include "runtime/heap.h"
#include "runtime/skip_retrace.h"
#include "runtime/timer.h"
#include "scenes/scenes.h"
#include "shell/command_line.h"
#include "shell/memory_report.h"
#include "shell/menu.h"
#include "shell/module_file.h"
#include "shell/show_start.h"
#include "shell/text_services.h"

const char kCreditsLine[] = "GLIMT - code, music, pixels by the GLIMT team 2026";
static_assert(sizeof(kCreditsLine) - 1 == 50);

namespace {

// The player configuration, filled in this order before the player is called.
uint16_t MixRate;
uint8_t WantStereo;
uint8_t Want16Bit;
uint8_t HalfRateMixing;
uint8_t SongEndMode;
uint8_t SoundDevice;

void WriteHelp() {
  pc::ConsoleClearScreen();
  pc::ConsoleGotoXY(1, 20);
  pc::ConsoleWriteLine("You can use this commands key:");
  pc::ConsoleWriteLine(" GLIMT /R  - for disable \"Wait Vertical Retrace\" (100-166 CPU)");
  pc::ConsoleWriteLine(" GLIMT /?  - for this help =)");
}

void SetPlayerConfiguration() {
  MixRate = 45454;  // 1,000,000 / 22: a 22 microsecond sample period
  WantStereo = 1;
  Want16Bit = 0;
  HalfRateMixing = 0;
  SongEndMode = 0;
  SoundDevice = SoundChoice == 3 ? 2 : SoundChoice == 2 ? 3 : 0;
  ModuleFileName = "kordel.s3m";
  LoopSong = 1;
}

void ShowCursorAtExit() { ShowCursor(); }

using SceneEntry = void (*)();
constexpr SceneEntry kScenes[6] = {RunDigitRingsScene, RunZoomTitleScene, RunBlobCloudScene,
                                   RunFernScene,       RunBranchScene,    RunGreetingsScene};

void RunScene(int number) {
  pc::NoteScene(pc::SceneEvent::Started, number, MusicOrder, MusicRow);
  kScenes[number - 1]();
  // Nothing touches the machine between the scene's end test and here, so these are the
  // values it left on.
  pc::NoteScene(pc::SceneEvent::Ended, number, MusicOrder, MusicRow);
}

void Shutdown() {
  HeapRelease(0);
  RestoreTimer();
  StopOutput();
  FreeModule();
  DonePlayer();
  pc::SetVideoMode(pc::kTextMode);
  ShowCursor();
  pc::ConsoleWriteLine(kCreditsLine);
  pc::EndProgram(0);
}

}  // namespace

void RunShell(const std::vector<std::string>& arguments, int first_scene) {
  const std::string first = arguments.empty() ? std::string() : arguments[0];
  SkipRetrace = 0;
  if (IsRetraceSwitch(first)) SkipRetrace = 1;
  if (IsHelpSwitch(first)) {
    WriteHelp();
    pc::EndProgram(0);
  }

  HideCursor();
  if (DetectWindows()) {
    pc::ConsoleGotoXY(1, 20);
    pc::ConsoleWriteLine("Warning! It is DOS intro!");
    pc::ConsoleWriteLine("use \"/?\" for help");
    ShowCursor();
    pc::EndProgram(0);
  }
  AddExitProc(&ShowCursorAtExit);  // every end from here on shows the cursor again

  RunSoundMenu();
  SetPlayerConfiguration();
  WriteModuleFile();
  if (!LoadModule(ModuleFileName)) ReportPlayerError(LoadError);
  uint8_t remove_failed = 0;
  RemoveModuleFile(ModuleFileName, remove_failed);  // reported; the run goes on
  if (!InitPlayer()) ReportPlayerError(PlayerError);
  if (!UseDevice(SoundDevice)) {
    pc::ConsoleWriteLine(" SoundBlaster not found sorry ... ");
    ShowCursor();
    pc::EndProgram(0);
  }
  SetMixRate(MixRate, WantStereo);
  SetSongEnd(SongEndMode);
  LoopSong = 1;
  WriteMemoryReport();
  if (first_scene > 1) {
    SongPosition start = ShowStartPosition(first_scene);
    SetStartPosition(start.order, start.row);
  }
  if (!StartPlaying(WantStereo, Want16Bit, HalfRateMixing)) ReportPlayerError(PlayerError);

  pc::SetVideoMode(pc::kGraphicsMode);
  InstallTimer(6);

  HeapRelease(0);
  HeapMark = HeapTop();
  RunScene(first_scene);
  for (int scene = first_scene + 1; scene <= 6; ++scene) {
    if (pc::InPort(0x60) == pc::kScanEsc) break;
    HeapRelease(HeapMark);
    HeapMark = HeapTop();
    RunScene(scene);
  }
  Shutdown();
}
