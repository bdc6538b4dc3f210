// Windows: the window takes its icon from the .exe's own (its first icon resource, every size),
// and the application is named by its executable; nothing is set here.
#include "hosts/desktop/window_identity.h"

namespace desktop {

void NameApplication() {}

void SetWindowIcon(SDL_Window*) {}

}  // namespace desktop
