// Windows: no probe. SDL's renderers there are Direct3D first, which the graphics card (or
// Windows' own WARP rasterizer) draws; the processor's OpenGL never comes into it.
#include "hosts/desktop/gl_probe.h"

namespace desktop {

void GlProbe::Start() {}

bool GlProbe::OnlySoftwareOpenGl(SDL_Window*) { return false; }

void GlProbe::Cancel() {}

}  // namespace desktop
