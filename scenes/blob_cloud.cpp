// STAND-IN until the scene itself lands.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunBlobCloudScene() { RunPlaceholderScene(3, 2); }
