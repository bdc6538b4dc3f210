#include "shell/module_file.h"

#include <algorithm>
#include <vector>

#include "pc/console.h"
#include "pc/pc.h"
#include "music/player.h"
#include "runtime/exit_procs.h"
#include "shell/module_image.h"
#include "shell/text_services.h"

std::string ModuleFileName = "kordel.s3m";

namespace {

[[noreturn]] void IoError(uint16_t code) {
  const char* what = code == pc::kDosDiskFull        ? "disk full"
                     : code == pc::kDosAccessDenied  ? "file access denied"
                     : code == pc::kDosPathNotFound  ? "path not found"
                     : code == pc::kDosFileNotFound  ? "file not found"
                                                     : "I/O error";
  RunTimeError(code, std::string(what) + " (" + ModuleFileName + ")");
}

// A write that failed leaves no broken copy behind (nor a full disk): what was written is
// removed before the error is reported.
[[noreturn]] void AbandonModuleFile(uint16_t handle, uint16_t code) {
  // Both results are ignored, so the error reported is the one that stopped the write.
  pc::DosCloseFile(handle);
  pc::DosDeleteFile(ModuleFileName);
  IoError(code);
}

// True when the file of that name holds the built-in module byte for byte: the leftover of a
// run that was killed before it could delete it.
bool HoldsModuleImage(const std::string& name) {
  uint16_t handle = 0;
  uint32_t size = 0;
  if (pc::DosOpenFile(name, handle) != 0) return false;
  bool same = pc::DosFileSize(handle, size) == 0 && size == kModuleImageSize;
  std::vector<uint8_t> block(0x8000);
  for (std::size_t done = 0; same && done < kModuleImageSize;) {
    uint16_t count = uint16_t(std::min<std::size_t>(kModuleImageSize - done, block.size()));
    uint16_t read = 0;
    same = pc::DosReadFile(handle, block.data(), count, read) == 0 && read == count &&
           std::equal(block.begin(), block.begin() + count, ModuleImage + done);
    done += count;
  }
  pc::DosCloseFile(handle);
  return same;
}

}  // namespace

// The file is created new, so that no file of the user's is ever overwritten (and then
// deleted): anything of that name ends the run with error 5, as a file that cannot be created
// does, and stays as it was; only our own module, left by a killed run, is written again.
void WriteModuleFile() {
  uint16_t handle = 0;
  uint16_t created = pc::DosCreateNewFile(ModuleFileName, handle);
  if (created == pc::kDosFileExists)
    created = HoldsModuleImage(ModuleFileName) ? pc::DosCreateFile(ModuleFileName, handle)
                                               : pc::kDosAccessDenied;
  if (created != 0) IoError(created);
  for (std::size_t done = 0; done < kModuleImageSize;) {
    uint16_t count = uint16_t(std::min<std::size_t>(kModuleImageSize - done, 0x8000));
    uint16_t written = 0;
    if (uint16_t e = pc::DosWriteFile(handle, ModuleImage + done, count, written))
      AbandonModuleFile(handle, e);
    if (written < count) AbandonModuleFile(handle, pc::kDosDiskFull);  // DOS writes short then
    done += written;
  }
  if (uint16_t e = pc::DosCloseFile(handle)) {
    pc::DosDeleteFile(ModuleFileName);
    IoError(e);
  }
}

void RemoveModuleFile(const std::string& name, uint8_t& failed) {
  failed = 0;
  // DOS refuses to delete a read-only file, so the attributes are cleared first.
  if (pc::DosSetAttributes(name, 0) != 0) {
    failed = 1;
    pc::ConsoleWriteLine("Change attribute error: " + name);
    return;
  }
  if (pc::DosDeleteFile(name) != 0) {
    failed = 1;
    pc::ConsoleWriteLine("Delete error: " + name);
  }
}

std::string PlayerErrorMessage(int16_t code) {
  using namespace player_error;
  switch (code) {
    case kNone: return " Hmm no error what's wrong ? ";
    case kNotEnoughMemory:
      if (LoadError == kNotEnoughMemory) return " Not enough memory for music! ";
      if (PlayerError == kNotEnoughMemory) return "Not enough memory for DMA buffer!";
      return "";
    case kWrongFormat: return " Wrong file format. Not a S3M ? ";
    case kFileCorrupt: return " File corrupt. ";
    case kFileMissing: return " File does not exist. ";
    case kNeeds386: return " Need a 386 or higher. ";
    case kNoDevice: return " No sounddevice set. (wrong code - shame on you programmer) ";
    case kLoadingStopped: return " Loading stoped by user <- only for betatest ! ";
    default:
      return " Somethings going wrong, but I dounno about that errorcode: " + std::to_string(code) +
             "  ";
  }
}

void ReportPlayerError(int16_t code) {
  pc::ConsoleWrite(PlayerErrorMessage(code));
  pc::ConsoleWriteLine("PROGRAM HALTED.\a");
  ShowCursor();
  pc::EndProgram(0);
}
