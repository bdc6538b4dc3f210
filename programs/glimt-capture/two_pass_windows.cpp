// --fit on Windows: the first pass runs in a child process of the tool's own, which this build
// does not start (nor has it FFmpeg's encoders for --video). --fit says so before the run.
#include "programs/glimt-capture/two_pass.h"

#include <filesystem>
#include <system_error>

#include "pc/wide_names.h"

void RemovePassDirectory(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(pc::WideFromUtf8(dir), ignored);
}

PassDirectory::~PassDirectory() {
  if (!path_.empty()) RemovePassDirectory(path_);
}

bool PassDirectory::Create(std::string& error) {
  error = "--fit is not available: this glimt-capture for Windows runs no first pass";
  return false;
}

int RunFirstPass(ToolOptions&, const PassDirectory&, const std::function<int(const ToolOptions&)>&,
                 const std::atomic<bool>&) {
  return 1;  // never reached: no pass directory is made
}
