// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunGreetingsScene() { RunPlaceholderScene(6, 3); }
