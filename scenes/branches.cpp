// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunBranchScene() { RunPlaceholderScene(5, 6); }
