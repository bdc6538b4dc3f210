// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunZoomTitleScene() { RunPlaceholderScene(2, 1); }
