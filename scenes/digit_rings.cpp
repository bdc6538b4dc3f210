// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunDigitRingsScene() { RunPlaceholderScene(1, 4); }
