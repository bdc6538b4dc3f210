// Windows: glimt.exe is a window program, started without a console of its own. Standard
// handles the starter gave it (a pipe, a file) are kept; the others go to the console of the
// program that started it when there is one (a command prompt), so that the console lines are
// seen there, and to NUL otherwise (a double click: the window shows them).
#include "pc/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace pc {
namespace {

bool output_unseen = false;

bool Usable(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void OpenClosedStandardStreams() {
  const bool in = Usable(STD_INPUT_HANDLE), out = Usable(STD_OUTPUT_HANDLE),
             err = Usable(STD_ERROR_HANDLE);
  bool console = false;
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    console = true;
    if (!out) console = std::freopen("CONOUT$", "w", stdout) != nullptr && console;
    if (!err) console = std::freopen("CONOUT$", "w", stderr) != nullptr && console;
  }
  if (!in) std::freopen("NUL", "r", stdin);
  if (!console) {
    output_unseen = !out;
    if (!out) std::freopen("NUL", "w", stdout);
    if (!err) std::freopen("NUL", "w", stderr);
  }
  // The lines are UTF-8, as everywhere; a console shows them so once told.
  if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
}

bool StandardOutputUnseen() { return output_unseen; }

}  // namespace pc
