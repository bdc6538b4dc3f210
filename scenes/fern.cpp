// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunFernScene() { RunPlaceholderScene(4, 5); }
