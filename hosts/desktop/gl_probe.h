// Whether this display's OpenGL is drawn by the processor (Mesa's llvmpipe, softpipe, swrast).
// A GL renderer there costs more processor time and memory, in threads of its own, than
// scaling on the processor into the window's surface, and once loaded it stays. An X server
// with no direct-rendering extension at all can only have such an OpenGL, which its extension
// list says at once; elsewhere the question is asked in a short-lived child process, started
// before the program's own video so that the two start up side by side.
#pragma once

#include <SDL.h>
#include <sys/types.h>

namespace desktop {

class GlProbe {
 public:
  GlProbe() = default;
  GlProbe(const GlProbe&) = delete;
  GlProbe& operator=(const GlProbe&) = delete;
  ~GlProbe() { Cancel(); }

  // Starts the child that asks OpenGL for its renderer.
  void Start();
  // True when OpenGL behind `window` answers with a software rasterizer; false when it
  // answers with anything else or not at all (SDL's other renderers then decide). Ends the
  // child, waiting for its answer only where the display's extensions leave a doubt.
  bool OnlySoftwareOpenGl(SDL_Window* window);
  // Ends the child without its answer.
  void Cancel();

 private:
  pid_t child_ = -1;
  int answer_fd_ = -1;
};

}  // namespace desktop
