// The song source: readable text files (header and order list, instrument definitions, tracks
// in tracker cell notation, patterns that lay tracks onto channels) turned into an S3M module.
// This is the notation's one reader; the sound of each instrument comes from tools/song_synth.
//
// The notation, one statement a line, '#' to the end of a line is a comment:
//   title "GLIMT"            speed 6        tempo 125      global_volume 64
//   master_volume 48 stereo  orders 0 1 2 ... 255 255     (orders may span several lines)
//   panning P1 .. P16        each channel's default panning, 0 (left) .. 15 (right)
//   instrument SLOT "name" KIND key=value ...        (see song_synth.h for the kinds)
//   track NAME LENGTH        then its rows, until the next statement:
//     RR NOTE INS VOL FX     a cell: row (decimal), note C-4 / C#4 / ^^^ (off) / ...,
//                            instrument 1..99 or .., volume 0..64 or .., effect like J37 or ...;
//                            trailing fields may be left out
//     grid STEPS NOTE INS [VOL [FX]]  one cell per step: X the volume given (or the
//                            instrument's own), x three quarters of it, o half of it,
//                            . nothing; STEPS repeats over the track
//   pattern N "label"        then one line per track laid onto a channel:
//     CH TRACK [+T|-T] [bars=T1,T2,T3,T4] [vol=V] [rows=A-B] [shift=R] [once]
//                            channel 1..16; transpose in semitones, for the whole track or
//                            bar by bar (16 rows each: a chord progression over one riff);
//                            volumes scaled by V/64;
//                            only pattern rows A..B written; track row 0 at pattern row R;
//                            a track shorter than 64 rows repeats unless `once`. Later lines
//                            overwrite the fields they fill in, so fills overlay a groove.
#pragma once

#include <string>
#include <vector>

#include "tools/generators/s3m_writer.h"

namespace song {

// Reads the source files (in any order) and assembles the module, synthesizing its
// instruments. Throws std::runtime_error naming the file and line of the first error.
s3m::Module BuildSong(const std::vector<std::string>& files);

}  // namespace song
