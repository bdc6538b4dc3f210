// glimt in the browser: the intro on the web machine. The page's query is the command line
// ("?/R"), and "scene=N" in it starts the show at scene N, as glimt-capture's --scene does.
// When the program has ended, its last screen stays on the canvas (the end screen).
#include <string>
#include <vector>

#include "pc/backend.h"
#include "pc/pc.h"
#include "hosts/web/browser.h"
#include "hosts/web/web_backend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  int first_scene = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.size() == 7 && argument.rfind("scene=", 0) == 0 && argument[6] >= '1' &&
        argument[6] <= '6') {
      first_scene = argument[6] - '0';
    } else {
      arguments.push_back(argument);
    }
  }
  static web::WebBackend backend;  // the page's callbacks hold on to it
  pc::InstallBackend(&backend);
  const int code = RunProgram(arguments, first_scene);
  // Two more refreshes (the one under way at a mode change still shows the old mode), so the
  // canvas keeps the screen the program left: the credits line on the text screen.
  pc::WaitVerticalRetrace();
  pc::WaitVerticalRetrace();
  web::PageProgramEnded(code);
  // The end screen: the machine goes on refreshing as DOS did after the program, so the last
  // text screen stays with the cursor blinking below it; a frame repaints only the cursor's rows.
  try {
    for (;;) pc::WaitVerticalRetrace();
  } catch (const pc::ProgramEnd&) {
    // Nothing of the program runs any more.
  }
  return code;
}
