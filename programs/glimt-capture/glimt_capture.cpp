// glimt-capture: runs the whole program on the capture machine, headless, deterministic and as
// fast as the processor allows; writes its refreshes as PNG files, its sound as WAV and its
// events as JSON Lines, and answers the sound menu from a script.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/capture/capture_machine.h"
#include "hosts/capture/menu_script.h"
#include "pc/pc.h"
#include "pc/standard_streams.h"
#include "programs/glimt-capture/capture_outputs.h"
#include "programs/glimt-capture/command_line.h"
#include "programs/glimt-capture/output_file.h"
#include "programs/glimt-capture/progress.h"
#include "programs/glimt-capture/scene_statistics.h"
#include "programs/glimt-capture/stop_signals.h"
#include "programs/glimt-capture/two_pass.h"
#include "shell/module_image.h"
#include "shell/program.h"

namespace {

// --write-module: the built-in song as a file, renamed into place when whole.
int WriteModule(const std::string& path) {
  std::string error;
  if (WriteWholeFile(path, ModuleImage, kModuleImageSize, error)) return 0;
  SayLine(error);
  return 1;
}

void WarnOfSilentSound(const ToolOptions& options, const CaptureOutputs& outputs) {
  if (outputs.WantsSound() && options.sound == "none")
    SayLine("--sound none answers the menu NO SOUND: the sound track will be silent");
}

// A console line on standard output, clear of the progress line. A line that was shown is
// never lost, however the run ends; nobody reading any more (the pipe closed) is a stop, as
// Ctrl+C is.
void EchoConsoleLine(const std::string& text, Progress& progress, bool& closed,
                     std::atomic<bool>& stop_requested) {
  if (closed) return;
  progress.Clear();
  std::printf("%s\n", text.c_str());
  if (std::fflush(stdout) != 0 && errno == EPIPE) {
    closed = true;
    stop_requested = true;
  }
}

void PrintSummary(const ToolOptions& options, const std::vector<WrittenFile>& written,
                  uint64_t refreshes, double wall_seconds) {
  if (options.quiet || written.empty()) return;
  std::fprintf(stderr, "%s\n",
               SummaryLine(written, double(refreshes) / pc::kRefreshRate, refreshes, wall_seconds)
                   .c_str());
}

// The emulated length the run is expected to reach.
double ExpectedSeconds(const ToolOptions& options) {
  if (options.esc_at >= 0) return options.esc_at;
  return options.menu_seconds + ShowSeconds(options.scene);
}

// One run of the program on the capture machine with `options`' outputs.
int Capture(const ToolOptions& options, std::atomic<bool>& stop_requested) {
  std::string error;
  // The files, under their temporary names until the run is over.
  CaptureOutputs outputs(options);
  if (!outputs.Open(&stop_requested, error)) return Refuse(error);
  WarnOfSilentSound(options, outputs);
  Progress progress(!options.quiet && outputs.TakeLong(), ExpectedSeconds(options));
  SceneStatistics stats(options.stats);

  pc::CaptureBackend* machine = nullptr;
  pc::CaptureOptions capture;
  capture.stop_requested = &stop_requested;
  bool stdout_closed = false;
  capture.on_event = [&](const pc::CaptureEvent& event) {
    if (event.kind == pc::CaptureEvent::Kind::Console)
      EchoConsoleLine(event.text, progress, stdout_closed, stop_requested);
    stats.Excluding([&] { outputs.Event(event); });
    if (event.kind == pc::CaptureEvent::Kind::SceneStarted) stats.SceneStarted(event.scene, event.t);
    if (event.kind == pc::CaptureEvent::Kind::SceneEnded) stats.SceneEnded(event.t);
  };
  capture.on_refresh = [&](const pc::Picture& picture, uint64_t index) {
    stats.RefreshEnded();
    outputs.Refresh(picture, index);
    progress.Update(double(index + 1) / pc::kRefreshRate, index + 1);
    stats.RefreshStarted();
  };
  if (outputs.WantsSound())
    capture.on_sound = [&](const float* frames, std::size_t count, uint32_t rate, int channels) {
      stats.Excluding(
          [&] { outputs.Sound(frames, count, rate, channels, machine->SoundStartTime()); });
    };
  // The scripted answer to the menu.
  pc::MenuScript menu(options.sound, options.menu_seconds);
  capture.on_poll = [&](double now) {
    // A second stop signal ends the program here and now; the files are still finished.
    if (int signal = SecondStopSignal()) pc::EndProgram(128 + signal);
    menu.Poll(*machine, now);
  };
  capture.hold_escape_at = options.esc_at;

  pc::CaptureBackend backend(capture);
  machine = &backend;
  const int code =
      pc::RunCaptured(backend, [&] { return RunProgram(options.program_arguments, options.scene); });

  progress.Clear();
  std::vector<WrittenFile> written;
  const bool whole = outputs.Finish(backend.RefreshCount(), written);
  PrintSummary(options, written, backend.RefreshCount(), progress.WallSeconds());
  if (options.stats) stats.Print();
  if (!whole && code == 0) return 1;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardStreams();
  // Stop signals hold Esc: the program shuts down and every output is closed whole.
  static std::atomic<bool> stop_requested{false};
  CatchStopSignals(stop_requested);

  ToolOptions options;
  switch (ReadCommandLine(argc, argv, options)) {
    case CommandLine::kRun: break;
    case CommandLine::kDone: return 0;
    case CommandLine::kRefused: return kRefusedExit;
  }
  options.video.fit_pass.expected_seconds = ExpectedSeconds(options);
  std::string error;
  if (!CheckOutputs(options, error)) return Refuse(error);
  if (!options.module_path.empty()) return WriteModule(options.module_path);
  PassDirectory pass_dir;
  if (options.video.fit > 0) {
    if (!pass_dir.Create(error)) return Refuse(error);
    const int code = RunFirstPass(
        options, pass_dir, [](const ToolOptions& first) { return Capture(first, stop_requested); },
        stop_requested);
    if (code >= 0) return code;
  }
  return Capture(options, stop_requested);
}
