// Our S3M writer: builds a complete Scream Tracker 3 module from an in-memory description.
// Use: fill a Module (header fields, order list, instruments with 8-bit PCM, 64-row patterns)
// and call WriteModule for the file's bytes. It packs and lays out what it is given and checks
// the format's limits; it does not judge the music, and it writes no AdLib instruments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

constexpr int kRows = 64;            // every S3M pattern has 64 rows
constexpr int kChannels = 32;        // channel slots in the header
constexpr uint8_t kNoNote = 255;     // cell without a note
constexpr uint8_t kNoteOff = 254;    // "^^": cuts the channel
constexpr uint8_t kNoVolume = 255;   // cell without a volume column entry
constexpr uint8_t kOrderSkip = 254;  // order entry "+++": skipped by players
constexpr uint8_t kOrderEnd = 255;   // order entry "---": end of song
constexpr uint8_t kChannelOff = 255; // channel setting of an unused channel
constexpr uint8_t kNoPan = 255;      // panning entry that keeps the channel's own default

// One pattern cell. `command` is the effect letter 'A'..'Z' (0: none), stored as 1..26.
struct Cell {
  uint8_t note = kNoNote;  // octave << 4 | semitone, kNoteOff or kNoNote
  uint8_t instrument = 0;  // 1-based, 0: none
  uint8_t volume = kNoVolume;  // 0..64 or kNoVolume
  char command = 0;
  uint8_t info = 0;
};

struct Pattern {
  std::array<std::array<Cell, kChannels>, kRows> rows{};  // rows[row][channel]
};

// A PCM sample instrument: unsigned 8-bit mono data exactly as stored in the file.
struct Instrument {
  std::string name;            // up to 28 characters
  std::string filename;        // DOS file name, up to 12 characters (optional)
  std::vector<uint8_t> data;   // unsigned 8-bit PCM, 128 = silence; empty: an empty slot
  uint32_t c2spd = 8363;       // playback rate of C-4 ("C2" in Scream Tracker's numbering)
  uint8_t volume = 64;         // default volume 0..64
  bool loop = false;
  uint32_t loop_start = 0;     // first sample of the loop
  uint32_t loop_end = 0;       // one past the last sample of the loop
};

// The sixteen channels Scream Tracker enables by default: L1 R1 L2 R2 ... L8 R8.
std::array<uint8_t, kChannels> DefaultChannels();

struct Module {
  std::string title;                // up to 27 characters
  uint8_t global_volume = 64;
  uint8_t initial_speed = 6;        // ticks per row
  uint8_t initial_tempo = 125;      // BPM: a tick lasts 2.5 / tempo seconds
  uint8_t master_volume = 0xB0;     // bit 7: stereo
  // 0..7 left, 8..15 right (the Sound Blaster channels), kChannelOff unused.
  std::array<uint8_t, kChannels> channels = DefaultChannels();
  // Default panning 0 (left) .. 15 (right) per channel, or kNoPan. When every entry is
  // kNoPan the header says so and players use the left/right halves of `channels`.
  std::array<uint8_t, kChannels> panning = [] {
    std::array<uint8_t, kChannels> p{};
    p.fill(kNoPan);
    return p;
  }();
  std::vector<uint8_t> orders;      // pattern numbers, kOrderSkip, kOrderEnd
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;
};

// The module's file bytes. Throws std::invalid_argument when the description breaks one of
// the format's limits (too many orders, instruments or patterns, a loop outside its sample,
// a pattern that packs to more than 64000 bytes).
std::vector<uint8_t> WriteModule(const Module& module);

// A note value: octave 0..7 and semitone 0 (C) .. 11 (B).
uint8_t Note(int octave, int semitone);

}  // namespace s3m
