/*
 * Writes the two pages to standard output through C stdio, with no check of its own: main flushes
 * the stream afterwards and turns a failed write into exit status 1. The usage page goes out in
 * three steps, fixed text, then one line worked out at run time for the screenshot folder, then
 * the exit codes, so their order in the code is their order on the page.
 */
#include "programs/glimt/usage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/desktop/pictures_folder.h"

namespace desktop {

// The version macro has to be a string literal, since it is joined to its neighbour at compile
// time; puts adds the newline.
void PrintVersion() { std::puts("glimt " GLIMT_VERSION); }

void PrintUsage() {
  // Written with fputs, not as a printf format, so a percent sign added to the text would print as
  // it stands.
  std::fputs(
      "usage: glimt [switch]\n"
      "GLIMT " GLIMT_VERSION ", a demoscene intro of the mid-1990s on an emulated PC of its own.\n"
      "\n"
      "Only the first parameter counts, and case matters:\n"
      "  /R R r /r -r -R       do not wait for the vertical retrace\n"
      "  /? ? -? /h -h -H      the program's own three lines of help, and exit\n"
      "  --help                this page\n"
      "  --version             the version\n"
      "  --no-end-screen       the window closes with the program (this switch may\n"
      "                        stand anywhere; the program does not see it)\n"
      "\n"
      "Keys:\n"
      "  Up, Down, Enter       in the menu: AUTODETECT SOUND, MANUAL SOUND or NO SOUND\n"
      "  Esc                   in the menu: quit; held in the show: skip to the end\n"
      "  Alt+Enter, F11        full screen and back\n"
      "  F12, PrintScreen      screenshot\n"
      "  Pause (P in the show) pause and resume\n"
      "Closing the window, Ctrl+C, SIGTERM, SIGHUP and a closed standard output act as\n"
      "holding Esc. When the program ends, its last text screen stays in the window until\n"
      "a key or a click.\n"
      "\n"
      "Environment:\n"
      "  GLIMT_AUDIO_DEVICE    the sound output AUTODETECT SOUND opens (a name from the\n"
      "                        MANUAL SOUND list)\n"
#ifndef _WIN32  // Windows' Pictures folder is the shell's, wherever it was moved
      "  XDG_PICTURES_DIR      the pictures folder; else the XDG_PICTURES_DIR line of\n"
      "                        $XDG_CONFIG_HOME/user-dirs.dirs (~/.config), else\n"
      "                        ~/Pictures\n"
      "  GLIMT_END_SCREEN      0: close the window when the program ends, as\n"
      "                        --no-end-screen\n"
      "  DISPLAY               the X display the window opens on\n"
#endif
      "\n",
      stdout);
  // Holds the reason for the message below when no folder is found.
  std::string error;
  const std::filesystem::path pictures = PicturesFolder(std::getenv, error);
  // An empty path is the sign of failure; the page still goes on to the exit codes and main can
  // still return 0.
  if (pictures.empty())
    std::printf("Screenshots: none can be saved: %s.\n", error.c_str());
  else
#ifdef _WIN32
    std::printf("Screenshots go to %s\\glimt.\n", FolderForPeople(pictures, std::getenv).c_str());
#else
    // The string FolderForPeople returns lives until the end of this statement, so its c_str() is
    // good for the call but must not be kept.
    std::printf("Screenshots go to %s/glimt.\n", FolderForPeople(pictures, std::getenv).c_str());
#endif
  // 203 is the code HeapAlloc gives RunTimeError, so the two change together.
  std::fputs(
      "\n"
      "Exit status:\n"
      "  0    every end the program chooses (Esc, the credits line, the help)\n"
      "  1    no window can open, or the music player lacks memory\n"
      "  203  the scene heap overflowed\n"
      "  n    the DOS error number when the song's file cannot be written\n"
      "\n"
      "The manual: man 6 glimt. The capture tool: glimt-capture --help.\n",
      stdout);
}

}  // namespace desktop
