// The six scenes of the show, in the order they run, and where the music ends each of them.
#pragma once

#include <cstdint>

void RunDigitRingsScene();
void RunZoomTitleScene();
void RunBlobCloudScene();
void RunFernScene();
void RunBranchScene();
void RunGreetingsScene();

// The song position at which a scene leaves its frame loop: MusicOrder = order and, where
// `row` is not negative, MusicRow = row.
struct SceneCue {
  uint16_t order;
  int16_t row;
};
constexpr SceneCue kSceneCues[6] = {{1, -1}, {1, 50}, {5, 52}, {10, -1}, {12, -1}, {17, 63}};

// Esc is held: port 60h shows its make code.
bool EscHeld();
// The song has reached the cue (its order, and its row where the cue names one).
bool CueReached(const SceneCue& cue);
// A scene's frame loop ends when Esc is held or the song reaches the scene's cue; Esc is read
// first, and the song position only when Esc is not held.
inline bool SceneEnds(const SceneCue& cue) { return EscHeld() || CueReached(cue); }
