// The music player: an S3M player over the emulated PC's sound card, used through nine
// operations and two position variables. Playback itself is libopenmpt's; this module keeps
// the player's interface, its memory, its errors and the song position as the card plays it.
#pragma once

#include <cstdint>
#include <string>

// The song position: the order-list index and the next row to be processed (one row ahead
// of the row sounding). Updated by the card's interrupt, read afresh at every test.
extern volatile uint16_t MusicOrder;
extern volatile uint8_t MusicRow;
extern int16_t LoadError;
extern int16_t PlayerError;

// The codes LoadError and PlayerError hold (0 when the last call went well).
namespace player_error {
constexpr int16_t kNone = 0;
constexpr int16_t kNotEnoughMemory = -1;  // for the module (LoadError) or the mixing buffers
constexpr int16_t kWrongFormat = -2;      // no S3M signature
constexpr int16_t kFileCorrupt = -3;      // the file does not hold what its header promises
constexpr int16_t kFileMissing = -4;
constexpr int16_t kNeeds386 = -7;
constexpr int16_t kNoDevice = -8;         // no output chosen, or it cannot be opened
constexpr int16_t kNoModule = -9;         // playing with nothing loaded
constexpr int16_t kLoadingStopped = -11;  // Esc held while the module loaded
}  // namespace player_error
extern uint8_t LoopSong;  // 1: after the last order entry the song goes on from order 0

// Reserves the player's working memory and installs its exit handler; on failure text mode,
// the player's message and exit code 1. Runs once at program start.
void StartupPlayer();
bool LoadModule(const std::string& file_name);
bool InitPlayer();
// 0: no card; 2: the system's default output; 3: a console dialogue choosing one.
bool UseDevice(uint8_t device);
void SetMixRate(uint16_t& rate, uint8_t stereo);
void SetSongEnd(uint8_t mode);
bool StartPlaying(uint8_t& stereo, uint8_t& sixteen_bit, uint8_t half_rate);
void StopOutput();
void FreeModule();
void DonePlayer();

// Starts playback at `order`, `row` instead of the top (the capture tool's --scene).
void SetStartPosition(uint16_t order, uint8_t row);
