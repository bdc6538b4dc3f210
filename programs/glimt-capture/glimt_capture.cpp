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
#include "programs/glimt-capture/private_folder.h"
#include "programs/glimt-capture/progress.h"
#include "programs/glimt-capture/scene_statistics.h"
#include "programs/glimt-capture/stop_signals.h"
#include "programs/glimt-capture/two_pass.h"
#include "shell/module_image.h"
#include "shell/program.h"
#ifdef _WIN32
#include "pc/wide_names.h"
#endif

namespace {

// --write-module: the built-in song as a file, renamed into place when whole.
int WriteModule(const std::string& path) {
  std::string error;
  if (WriteWholeFile(path, ModuleImage, kModuleImageSize, error, OutputKind::kStream)) return 0;
  SayLine(error);
  return 1;
}

void WarnOfSilentSound(const ToolOptions& options, const CaptureOutputs& outputs) {
  if (outputs.WantsSound() && options.sound == "none")
    SayLine("--sound none answers the menu NO SOUND: the sound track will be silent");
}

// A console line on standard output, clear of the progress line; a line that was shown is
// never lost, however the run ends. The console is not one of the outputs asked for: when
// nobody reads it any more (the pipe closed) its lines are dropped and the run goes on, so the
// files are whole. An output streaming into standard output keeps it to itself.
void EchoConsoleLine(const std::string& text, Progress& progress, bool& closed) {
  if (closed) return;
  progress.Clear();
  std::printf("%s\n", text.c_str());
  if (std::fflush(stdout) != 0 && errno == EPIPE) closed = true;
}

bool StreamsToStandardOutput(const ToolOptions& o) {
  return NamesStandardOutput(o.log_path) || NamesStandardOutput(o.video_path);
}

// The exit code: the program's, or 1 when it ended well but an output failed.
int ExitCode(int program_code, bool outputs_whole) {
  return program_code == 0 && !outputs_whole ? 1 : program_code;
}

// What one run's callbacks reach: the outputs, the lines on the terminal and the figures.
struct RunParts {
  const ToolOptions& options;
  CaptureOutputs& outputs;
  Progress& progress;
  SceneStatistics& stats;
  pc::MenuScript& menu;
  pc::CaptureBackend* machine = nullptr;  // set once the machine is made
  bool stdout_closed = false;
};

// The capture machine's setup: where its DOS files go, and what it hands on goes to the run's
// outputs, progress and statistics.
pc::CaptureOptions ConnectCapture(RunParts& run, const std::string& dos_folder,
                                  const std::atomic<bool>& stop_requested) {
  pc::CaptureOptions capture;
  capture.setup.dos_directory = dos_folder;
  capture.stop_requested = &stop_requested;
  capture.hold_escape_at = run.options.esc_at;
  capture.on_event = [&run](const pc::CaptureEvent& event) {
    if (event.kind == pc::CaptureEvent::Kind::Console)
      EchoConsoleLine(event.text, run.progress, run.stdout_closed);
    run.stats.Excluding([&] { run.outputs.Event(event); });
    if (event.kind == pc::CaptureEvent::Kind::SceneStarted)
      run.stats.SceneStarted(event.scene, event.t);
    if (event.kind == pc::CaptureEvent::Kind::SceneEnded) run.stats.SceneEnded(event.t);
  };
  capture.on_refresh = [&run](const pc::Picture& picture, uint64_t index) {
    run.stats.RefreshEnded();
    run.outputs.Refresh(picture, index);
    run.progress.Update(double(index + 1) / pc::kRefreshRate, index + 1);
    run.stats.RefreshStarted();
  };
  if (run.outputs.WantsSound())
    capture.on_sound = [&run](const float* frames, std::size_t count, uint32_t rate, int channels) {
      run.stats.Excluding(
          [&] { run.outputs.Sound(frames, count, rate, channels, run.machine->SoundStartTime()); });
    };
  capture.on_poll = [&run](double now) {
    // A second stop signal ends the program here and now; the files are still finished.
    if (int signal = SecondStopSignal()) pc::EndProgram(128 + signal);
    run.menu.Poll(*run.machine, now);  // the scripted answer to the menu
  };
  return capture;
}

void PrintSummary(const ToolOptions& options, const std::vector<WrittenFile>& written,
                  uint64_t refreshes, double wall_seconds) {
  if (options.quiet || written.empty()) return;
  std::fprintf(
      stderr, "%s\n",
      SummaryLine(written, double(refreshes) / pc::kRefreshRate, refreshes, wall_seconds).c_str());
}

// The emulated length the run is expected to reach.
double ExpectedSeconds(const ToolOptions& options) {
  if (options.esc_at >= 0) return options.esc_at;
  return options.menu_seconds + ShowSeconds(options.scene);
}

// One run of the program on the capture machine with `options`' outputs.
int Capture(const ToolOptions& options, std::atomic<bool>& stop_requested) {
  std::string error;
  // The program's own files in a folder of the run's; the outputs under their temporary names
  // until the run is over.
  PrivateFolder dos_folder;
  if (!dos_folder.Make(error)) return Refuse(error);
  CaptureOutputs outputs(options);
  if (!outputs.Open(&stop_requested, error)) return Refuse(error);
  WarnOfSilentSound(options, outputs);
  Progress progress(!options.quiet && outputs.TakeLong(), ExpectedSeconds(options));
  SceneStatistics stats(options.stats);
  pc::MenuScript menu(options.sound, options.menu_seconds);

  RunParts run{options, outputs, progress, stats, menu};
  run.stdout_closed = StreamsToStandardOutput(options);
  pc::CaptureBackend backend(ConnectCapture(run, dos_folder.path(), stop_requested));
  run.machine = &backend;
  const int code = pc::RunCaptured(
      backend, [&] { return RunProgram(options.program_arguments, options.scene); });

  progress.Clear();
  // A run the program ended in an error (or the time limit ended) replaces no earlier file; a
  // run stopped by signals is finished whole.
  if (code != 0 && SecondStopSignal() == 0) {
    outputs.Abandon(code);
    return code;
  }
  std::vector<WrittenFile> written;
  const bool whole = outputs.Finish(backend.RefreshCount(), written);
  PrintSummary(options, written, backend.RefreshCount(), progress.WallSeconds());
  if (options.stats) stats.Print();
  return ExitCode(code, whole);
}

}  // namespace

int main(int argc, char** argv) {
  pc::OpenClosedStandardStreams();
#ifdef _WIN32
  pc::Utf8Arguments utf8;  // file names in any language
  argc = utf8.argc();
  argv = utf8.argv();
#endif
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
