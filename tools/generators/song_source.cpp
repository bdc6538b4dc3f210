// Reader of the song notation (see song_source.h) and assembly of the module from it.
#include "tools/generators/song_source.h"

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tools/generators/song_synth.h"

namespace song {
namespace {

// Channels a song can use: the bound for the channel numbers of pattern lines and the count of
// values a panning line needs. The module itself has 32 slots; the upper 16 keep their default
// panning.
constexpr int kSongChannels = 16;

// Position in a source file, copied into parsed items so that an error found after parsing, such
// as an unknown track name, can still name the line it came from.
struct Where {
  std::string file;
  int line = 0;
};

// Being noreturn lets callers such as ParseNote end in a Fail call without a return value, and
// lets code after a failed check rely on the condition.
[[noreturn]] void Fail(const Where& at, const std::string& what) {
  throw std::runtime_error(at.file + ":" + std::to_string(at.line) + ": " + what);
}

struct Track {
  int length = 64;
  // Kept the same size as share; both are indexed by the track's own row, 0 to length - 1.
  std::vector<s3m::Cell> cells;  // one per row
  // Grid steps written without a volume play at a share of their instrument's default
  // volume, which is known only once the instruments are made: the share per row, 1 = as is.
  std::vector<double> share;
  Where at;
};

// One channel line of a pattern: which track to lay on which channel, and how to alter it on the
// way. The track is held by name and looked up in BuildSong once parsing is done, so it may be
// defined later or in another file.
struct Use {
  int channel = 0;  // 0-based
  std::string track;
  int transpose = 0;
  std::vector<int> bars;  // extra transpose per 16-row bar of the track's own rows
  std::optional<int> volume;
  // Pattern rows to fill, both ends included. They are a window and don't move the track's start:
  // rows=16-31 without a shift begins at track row 16.
  int first = 0, last = 63;
  // Pattern row on which track row 0 falls; rows before it are left alone.
  int shift = 0;
  bool once = false;
  Where at;
};

struct PatternSource {
  std::string label;
  std::vector<Use> uses;
  Where at;
};

// Everything parsed so far, shared by the input files, so a slot, track or pattern number repeated
// in a second file counts as a duplicate too. The maps are ordered by number, which lets BuildSong
// read the highest one from the last entry.
struct Source {
  s3m::Module header;
  std::map<int, VoiceSource> voices;
  std::map<std::string, Track> tracks;
  std::map<int, PatternSource> patterns;
};

// Splits a line into words; a double-quoted text is one word (without its quotes).
std::vector<std::string> Words(const std::string& line, const Where& at) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '#') {
      // A comment starts only where a word would start, so the sharp in C#4 stays part of its
      // note.
      break;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) Fail(at, "unterminated text");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Reads a whole decimal word and guarantees a result in lo..hi. Callers rely on that range when
// they narrow the value to a byte or use it as an index.
int Number(const std::string& word, const Where& at, int lo, int hi) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(word, &used, 10);
  } catch (const std::exception&) {
    Fail(at, "not a number: '" + word + "'");
  }
  // stoi stops quietly at the first character it can't use, so 12x would pass as 12 without this
  // check.
  if (used != word.size()) Fail(at, "not a number: '" + word + "'");
  if (value < lo || value > hi) {
    Fail(at, word + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return value;
}

double Real(const std::string& word, const Where& at) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(word, &used);
  } catch (const std::exception&) {
    Fail(at, "not a number: '" + word + "'");
  }
  if (used != word.size()) Fail(at, "not a number: '" + word + "'");
  return value;
}

// "C-4", "C#4", "^^^" (note off), "..." (none).
uint8_t ParseNote(const std::string& word, const Where& at) {
  if (word == "...") return s3m::kNoNote;
  if (word == "^^^") return s3m::kNoteOff;
  // Two characters per semitone, so semitone s starts at offset 2 * s. For F#4 the match is at
  // offset 12, semitone 6, and the note becomes 0x46.
  static const std::string kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (word.size() == 3 && std::isdigit(static_cast<unsigned char>(word[2]))) {
    for (int semitone = 0; semitone < 12; ++semitone) {
      if (word.compare(0, 2, kNames, semitone * 2, 2) == 0) {
        return s3m::Note(word[2] - '0', semitone);
      }
    }
  }
  Fail(at, "not a note: '" + word + "'");
}

// Fills the cell's fields from the words after the row number (or after a grid's steps).
void ParseCellFields(const std::vector<std::string>& w, std::size_t from, s3m::Cell& cell,
                     const Where& at) {
  // A cell holds at most note, instrument, volume and effect, in that order, and trailing ones may
  // be left out. Fields left out or dotted keep the cell's earlier value, so a row line can refine
  // a grid's step; the exception is a dotted note, which does clear the note.
  if (w.size() > from + 4) Fail(at, "too many fields in a cell");
  if (w.size() > from) cell.note = ParseNote(w[from], at);
  if (w.size() > from + 1 && w[from + 1] != "..") {
    cell.instrument = static_cast<uint8_t>(Number(w[from + 1], at, 1, 99));
  }
  if (w.size() > from + 2 && w[from + 2] != "..") {
    cell.volume = static_cast<uint8_t>(Number(w[from + 2], at, 0, 64));
  }
  if (w.size() > from + 3 && w[from + 3] != "...") {
    const std::string& fx = w[from + 3];
    if (fx.size() != 3 || fx[0] < 'A' || fx[0] > 'Z' ||
        !std::isxdigit(static_cast<unsigned char>(fx[1])) ||
        !std::isxdigit(static_cast<unsigned char>(fx[2]))) {
      Fail(at, "not an effect: '" + fx + "'");
    }
    cell.command = fx[0];
    // Both digits were checked as hexadecimal above, so the conversion can't fail. A0F gives
    // command A with info 0x0F.
    cell.info = static_cast<uint8_t>(std::stoi(fx.substr(1), nullptr, 16));
  }
}

// Repeats a string of steps over the whole track, placing the same cell at each step that isn't a
// dot. With 16 steps and 64 rows the string runs four times.
void ParseGrid(const std::vector<std::string>& w, Track& track, const Where& at) {
  if (w.size() < 3) Fail(at, "a grid needs its steps and a note");
  const std::string& steps = w[1];
  // A quoted empty word can reach this point, so emptiness is tested before the size is used as a
  // divisor.
  if (steps.empty() || track.length % static_cast<int>(steps.size()) != 0) {
    Fail(at, "grid steps must divide the track length");
  }
  s3m::Cell base;
  ParseCellFields(w, 2, base, at);
  for (int row = 0; row < track.length; ++row) {
    const char step = steps[row % steps.size()];
    // Dots leave the row untouched, so several grids can be layered in one track.
    if (step == '.') continue;
    double share = 1.0;
    switch (step) {
      case 'X': break;
      case 'x': share = 0.75; break;
      case 'o': share = 0.5; break;
      default: Fail(at, std::string("unknown grid step '") + step + "'");
    }
    // A hit replaces the whole cell, including any effect an earlier line put there.
    s3m::Cell cell = base;
    if (base.volume != s3m::kNoVolume) {
      // An explicit volume is scaled at once and cut to a whole number: 50 at an x step gives 37.
      // Without one, the share is stored for Apply to resolve.
      cell.volume = static_cast<uint8_t>(base.volume * share);
    } else {
      track.share[row] = share;
    }
    track.cells[row] = cell;
  }
}

Use ParseUse(const std::vector<std::string>& w, const Where& at) {
  Use use;
  use.at = at;
  use.channel = Number(w[0], at, 1, kSongChannels) - 1;
  if (w.size() < 2) Fail(at, "a channel line names a track");
  use.track = w[1];
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::string& o = w[i];
    if (o[0] == '+' || o[0] == '-') {
      // The plus sign is stripped, while a minus stays for Number to read as part of the value.
      use.transpose = Number(o[0] == '+' ? o.substr(1) : o, at, -48, 48);
    } else if (o.rfind("bars=", 0) == 0) {
      std::stringstream list(o.substr(5));
      std::string item;
      while (std::getline(list, item, ',')) use.bars.push_back(Number(item, at, -48, 48));
      if (use.bars.empty() || use.bars.size() > 4) Fail(at, "bars= takes one to four transposes");
    } else if (o.rfind("vol=", 0) == 0) {
      use.volume = Number(o.substr(4), at, 0, 64);
    } else if (o.rfind("rows=", 0) == 0) {
      const std::size_t dash = o.find('-', 5);
      if (dash == std::string::npos) Fail(at, "rows=A-B");
      use.first = Number(o.substr(5, dash - 5), at, 0, 63);
      // Using the first row as the lower bound keeps the range from running backwards.
      use.last = Number(o.substr(dash + 1), at, use.first, 63);
    } else if (o.rfind("shift=", 0) == 0) {
      use.shift = Number(o.substr(6), at, 0, 63);
    } else if (o == "once") {
      use.once = true;
    } else {
      Fail(at, "unknown option '" + o + "'");
    }
  }
  return use;
}

void ParseFile(const std::string& path, Source& source) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read");
  // The open track or pattern is local to this call, so a block can't continue into the next file.
  Where at{path, 0};
  Track* track = nullptr;
  PatternSource* pattern = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    ++at.line;
    const std::vector<std::string> w = Words(line, at);
    if (w.empty()) continue;
    const std::string& key = w[0];
    const bool starts_with_digit = std::isdigit(static_cast<unsigned char>(key[0]));
    // Lines starting with a digit mean different things by context: a row inside a track, a
    // channel inside a pattern. At most one of the two pointers is set, and blank or comment lines
    // don't close the block.
    if (track && (starts_with_digit || key == "grid")) {
      if (key == "grid") {
        ParseGrid(w, *track, at);
      } else {
        const int row = Number(key, at, 0, track->length - 1);
        ParseCellFields(w, 1, track->cells[row], at);
      }
      continue;
    }
    if (pattern && starts_with_digit) {
      pattern->uses.push_back(ParseUse(w, at));
      continue;
    }
    // Any other statement closes the open block, even one that only sets a header value.
    track = nullptr;
    pattern = nullptr;
    s3m::Module& h = source.header;
    auto one = [&](int lo, int hi) {
      if (w.size() != 2) Fail(at, key + " takes one value");
      return static_cast<uint8_t>(Number(w[1], at, lo, hi));
    };
    if (key == "title") {
      if (w.size() != 2 || w[1].size() > 27) Fail(at, "title \"up to 27 characters\"");
      h.title = w[1];
    } else if (key == "speed") {
      h.initial_speed = one(1, 255);
    } else if (key == "tempo") {
      h.initial_tempo = one(32, 255);
    } else if (key == "global_volume") {
      h.global_volume = one(0, 64);
    } else if (key == "master_volume") {
      if (w.size() != 3 || (w[2] != "stereo" && w[2] != "mono")) {
        Fail(at, "master_volume N stereo|mono");
      }
      // Bit 7 carries the stereo flag, which is why the number stops at 127: 48 stereo becomes 48
      // + 128 = 176, or 0xB0.
      h.master_volume =
          static_cast<uint8_t>(Number(w[1], at, 16, 127) | (w[2] == "stereo" ? 0x80 : 0));
    } else if (key == "panning") {
      if (w.size() != 1 + kSongChannels) Fail(at, "panning takes 16 values 0 (left) .. 15 (right)");
      for (int c = 0; c < kSongChannels; ++c) {
        h.panning[c] = static_cast<uint8_t>(Number(w[1 + c], at, 0, 15));
      }
    } else if (key == "orders") {
      // Values are appended, so a long order list can be spread over several lines.
      for (std::size_t i = 1; i < w.size(); ++i) {
        h.orders.push_back(static_cast<uint8_t>(Number(w[i], at, 0, 255)));
      }
    } else if (key == "instrument") {
      if (w.size() < 4) Fail(at, "instrument SLOT \"name\" KIND key=value ...");
      const int slot = Number(w[1], at, 1, 99);
      if (source.voices.count(slot)) Fail(at, "instrument slot defined twice");
      if (w[2].size() > 28) Fail(at, "instrument names have at most 28 characters");
      VoiceSource voice{w[2], w[3], {}, at.line};
      for (std::size_t i = 4; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        if (eq == std::string::npos) Fail(at, "expected key=value, got '" + w[i] + "'");
        voice.params[w[i].substr(0, eq)] = Real(w[i].substr(eq + 1), at);
      }
      source.voices[slot] = voice;
    } else if (key == "track") {
      if (w.size() != 3) Fail(at, "track NAME LENGTH");
      if (source.tracks.count(w[1])) Fail(at, "track '" + w[1] + "' defined twice");
      Track t;
      t.length = Number(w[2], at, 1, 64);
      t.cells.resize(t.length);
      t.share.assign(t.length, 1.0);
      t.at = at;
      // Points at the copy stored in the map, not at the local t, so the row and grid lines that
      // follow fill the stored track.
      track = &(source.tracks[w[1]] = t);
    } else if (key == "pattern") {
      if (w.size() < 2 || w.size() > 3) Fail(at, "pattern N [\"label\"]");
      const int number = Number(w[1], at, 0, 99);
      if (source.patterns.count(number)) Fail(at, "pattern defined twice");
      pattern = &source.patterns[number];
      pattern->label = w.size() == 3 ? w[2] : "";
      pattern->at = at;
    } else {
      Fail(at, "unknown statement '" + key + "'");
    }
  }
}

// Goes through a linear semitone count because the octave sits in the high four bits and a plain
// addition would not carry. B-4 (0x4B) up one is 4 * 12 + 11 + 1 = 60, giving C-5 (0x50). Note off
// and empty cells pass through unchanged.
uint8_t Transpose(uint8_t note, int semitones, const Where& at) {
  if (note >= s3m::kNoteOff || semitones == 0) return note;
  const int n = (note >> 4) * 12 + (note & 0x0F) + semitones;
  if (n < 0 || n > 95) Fail(at, "transposed note out of range");
  return s3m::Note(n / 12, n % 12);
}

// Lays one track onto a channel of a pattern, field by field over what is there.
void Apply(const Use& use, const Track& track, const s3m::Module& module, s3m::Pattern& pattern) {
  for (int row = use.first; row <= use.last; ++row) {
    // Track row counted from the shifted start, before wrapping. With shift=4, pattern row 4 takes
    // track row 0.
    const int unwrapped = row - use.shift;
    if (unwrapped < 0) continue;
    int from = unwrapped;
    if (from >= track.length) {
      if (use.once) continue;
      from %= track.length;
    }
    s3m::Cell src = track.cells[from];
    // Resolves the share a grid step left open; this must come before the vol= scaling so that
    // both apply. A default volume of 48 at an x step gives 36, and vol=32 then halves it to 18. A
    // volume written in the cell takes precedence over the share.
    if (track.share[from] != 1.0 && src.volume == s3m::kNoVolume) {
      const int inst = src.instrument;
      const int base = (inst > 0 && inst <= static_cast<int>(module.instruments.size()))
                           ? module.instruments[inst - 1].volume
                           : 64;
      src.volume = static_cast<uint8_t>(base * track.share[from]);
    }
    int transpose = use.transpose;
    // Bars are counted on the unwrapped row, so a 16-row track that repeats can move to a new
    // transpose on each pass. The last entry holds for the remaining bars: with bars=0,5 rows 0 to
    // 15 get 0 and later ones 5.
    if (!use.bars.empty())
      transpose += use.bars[std::min<std::size_t>(unwrapped / 16, use.bars.size() - 1)];
    src.note = Transpose(src.note, transpose, use.at);
    if (use.volume) {
      // Note off and empty cells get no volume of their own here, so vol= doesn't add volume
      // entries to rows that start no note.
      const bool sounds = src.note < s3m::kNoteOff;
      if (src.volume != s3m::kNoVolume) {
        src.volume = static_cast<uint8_t>(src.volume * *use.volume / 64);
      } else if (sounds) {
        // A note without a volume plays at its instrument's (or the last) volume: scale that.
        const int inst = src.instrument;
        const int base = (inst > 0 && inst <= static_cast<int>(module.instruments.size()))
                             ? module.instruments[inst - 1].volume
                             : 64;
        src.volume = static_cast<uint8_t>(base * *use.volume / 64);
      }
    }
    // Only fields the track sets are written, so when two lines of a pattern share a channel the
    // later one wins field by field. Command and info are copied together, since info has meaning
    // only for its own command.
    s3m::Cell& dst = pattern.rows[row][use.channel];
    if (src.note != s3m::kNoNote) dst.note = src.note;
    if (src.instrument != 0) dst.instrument = src.instrument;
    if (src.volume != s3m::kNoVolume) dst.volume = src.volume;
    if (src.command != 0) {
      dst.command = src.command;
      dst.info = src.info;
    }
  }
}

}  // namespace

s3m::Module BuildSong(const std::vector<std::string>& files) {
  Source source;
  for (const std::string& file : files) ParseFile(file, source);

  s3m::Module module = source.header;
  module.channels = s3m::DefaultChannels();

  // Instruments must be made before the patterns, because Apply reads their default volumes from
  // the module.
  if (!source.voices.empty()) {
    const int slots = source.voices.rbegin()->first;
    // Sized by the highest slot, so numbers in the song match positions in the list. With slots 1
    // and 5 defined, 2 to 4 stay default instruments without data, which WriteModule stores as
    // empty slots.
    module.instruments.resize(slots);
    for (const auto& [slot, voice] : source.voices) {
      module.instruments[slot - 1] = SynthesizeVoice(voice);
    }
  }

  if (!source.patterns.empty()) {
    const int count = source.patterns.rbegin()->first + 1;
    module.patterns.resize(count);
    for (int p = 0; p < count; ++p) {
      const auto it = source.patterns.find(p);
      if (it == source.patterns.end()) {
        // Unlike instrument slots, pattern numbers may have no gaps: defining 0 and 2 without 1
        // stops here.
        throw std::runtime_error("pattern " + std::to_string(p) + " is not defined");
      }
      for (const Use& use : it->second.uses) {
        const auto track = source.tracks.find(use.track);
        if (track == source.tracks.end()) Fail(use.at, "no track named '" + use.track + "'");
        Apply(use, track->second, module, module.patterns[p]);
      }
    }
  }
  for (uint8_t order : module.orders) {
    // The skip and end markers, 254 and 255, are not pattern numbers and pass. With three
    // patterns, order entries 0 to 2 are accepted and 3 is refused.
    if (order < s3m::kOrderSkip && order >= module.patterns.size()) {
      throw std::runtime_error("the order list names pattern " + std::to_string(order) +
                               ", which is not defined");
    }
  }
  return module;
}

}  // namespace song
