// STAND-IN entry routines of the six scenes until each scene's own file replaces its line.
#include "scenes/placeholder.h"
#include "scenes/scenes.h"

void RunDigitRingsScene() { RunPlaceholderScene(1, 4); }
void RunZoomTitleScene() { RunPlaceholderScene(2, 1); }
void RunBlobCloudScene() { RunPlaceholderScene(3, 2); }
void RunFernScene() { RunPlaceholderScene(4, 5); }
void RunBranchScene() { RunPlaceholderScene(5, 6); }
void RunGreetingsScene() { RunPlaceholderScene(6, 3); }
