#include "programs/glimt-capture/two_pass.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void RemovePassDirectory(const std::string& dir) {
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(listing);
  }
  ::rmdir(dir.c_str());
}

PassDirectory::~PassDirectory() {
  if (!path_.empty()) RemovePassDirectory(path_);
}

bool PassDirectory::Create(std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glimt-capture-fit.XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = "--fit: cannot make a scratch directory in " + pattern.substr(0, pattern.rfind('/')) +
            ": " + std::strerror(errno);
    return false;
  }
  path_ = pattern;
  return true;
}

int RunFirstPass(ToolOptions& options, const PassDirectory& dir,
                 const std::function<int(const ToolOptions&)>& run,
                 const std::atomic<bool>& stop_requested) {
  ToolOptions first = options;
  first.video.fit_pass.pass = 1;
  first.video.fit_pass.dir = dir.path();
  first.frames_dir.clear();
  first.wav_path.clear();
  first.log_path.clear();
  first.still_path.clear();
  first.stats = false;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    SayLine(std::string("--fit: cannot start the first pass: ") + std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    // The first pass ends with the tool, however the tool ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) ::_exit(1);
    // The console lines are shown once, by the second run.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    const int code = run(first);
    std::fflush(nullptr);
    ::_exit(code);
  }
  // A stop signal sent to the tool alone reaches the first pass too, which then ends as Esc
  // held would end it.
  int status = 0;
  bool passed_on = false;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
    if (stop_requested && !passed_on) {
      ::kill(child, SIGTERM);
      passed_on = true;
    }
    ::usleep(20000);
  }
  if (stop_requested) {
    SayLine("stopped during the first pass of --fit: " + options.video_path + " not written");
    return 1;
  }
  if (!WIFEXITED(status)) {
    SayLine("the first pass of --fit ended by signal " + std::to_string(WTERMSIG(status)) + ": " +
            options.video_path + " not written");
    return 1;
  }
  // The program's own exit code is the second run's to give; the first pass's video must be
  // whole.
  std::FILE* learned = std::fopen((dir.path() + "/first-pass").c_str(), "r");
  if (!learned) return WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1;
  std::fclose(learned);
  options.video.fit_pass.pass = 2;
  options.video.fit_pass.dir = dir.path();
  return -1;
}
