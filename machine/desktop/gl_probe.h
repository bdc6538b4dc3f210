// Whether this display's OpenGL is drawn by the processor (Mesa's llvmpipe, softpipe, swrast).
// A GL renderer there costs more processor time and memory, in threads of its own, than SDL's
// own software renderer, and once loaded it stays; so the question is asked in a short-lived
// child process, before the program's own video starts.
#pragma once

namespace desktop {

// True when OpenGL answers with a software rasterizer; false when it answers with anything
// else or not at all (SDL's other renderers then decide).
bool OnlySoftwareOpenGl();

}  // namespace desktop
