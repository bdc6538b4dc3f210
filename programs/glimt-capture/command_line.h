// The capture tool's command line: what a run is asked to do, read from one table of options
// (name, kind, and the reader that checks a value and stores it), and the tool's one way of
// refusing a command line or an output: one line on standard error and exit code 2.
#pragma once

#include <string>
#include <vector>

#include "programs/glimt-capture/still_picture.h"
#include "programs/glimt-capture/video_writer.h"

struct ToolOptions {
  std::string sound = "auto";
  double menu_seconds = 0;
  std::string frames_dir, wav_path, log_path, module_path, video_path, still_path;
  VideoOptions video;
  std::string video_only;  // the last video option given, for the message without --video
  StillSize still_size;
  double still_at = 0;
  bool quiet = false;
  double esc_at = -1;
  int scene = 1;
  bool stats = false;
  std::vector<std::string> program_arguments;
};

// The exit code of a command line or an output refused before the run.
constexpr int kRefusedExit = 2;

enum class CommandLine {
  kRun,      // the options are read: run
  kDone,     // --help or --version printed: exit 0
  kRefused,  // a bad command line, said on standard error: exit kRefusedExit
};

// Reads the options (GNU style: `--sound none` and `--sound=none` alike, `--` ends them) and
// the program's own arguments after them.
CommandLine ReadCommandLine(int argc, char** argv, ToolOptions& options);

// "glimt-capture: LINE" on standard error.
void SayLine(const std::string& line);
// Says why and returns kRefusedExit.
int Refuse(const std::string& why);
