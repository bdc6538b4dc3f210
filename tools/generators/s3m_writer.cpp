// Our S3M writer: lays out header, order list, parapointers, instrument headers, packed
// patterns and sample data, each block starting on a 16-byte paragraph as the format needs.
#include "tools/generators/s3m_writer.h"

#include <algorithm>
#include <stdexcept>

namespace s3m {
namespace {

constexpr std::size_t kHeaderSize = 0x60;
constexpr std::size_t kInstrumentSize = 0x50;
constexpr uint16_t kTrackerVersion = 0x1320;  // "Scream Tracker 3.20"
constexpr uint16_t kUnsignedSamples = 2;
constexpr uint8_t kReadPanTable = 252;
constexpr std::size_t kMaxPackedPattern = 64000;

void Put8(std::vector<uint8_t>& out, std::size_t at, uint8_t v) { out[at] = v; }

void Put16(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

// Copies a text into a fixed field, cut to `room` characters; the rest stays zero.
void PutText(std::vector<uint8_t>& out, std::size_t at, const std::string& text, std::size_t room) {
  const std::size_t n = std::min(text.size(), room);
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Pads the file to the next paragraph and returns that paragraph's number.
uint32_t AlignToParagraph(std::vector<uint8_t>& out) {
  out.resize((out.size() + 15) & ~std::size_t{15}, 0);
  return static_cast<uint32_t>(out.size() >> 4);
}

// One pattern in Scream Tracker's packed form: per row, a byte per used channel saying
// which of note+instrument / volume / command+info follow, and a zero byte ending the row.
std::vector<uint8_t> PackPattern(const Pattern& pattern) {
  std::vector<uint8_t> packed(2, 0);  // room for the length word
  for (const auto& row : pattern.rows) {
    for (int channel = 0; channel < kChannels; ++channel) {
      const Cell& cell = row[channel];
      uint8_t what = static_cast<uint8_t>(channel);
      const bool has_note = cell.note != kNoNote || cell.instrument != 0;
      const bool has_volume = cell.volume != kNoVolume;
      const bool has_command = cell.command != 0;
      if (has_note) what |= 0x20;
      if (has_volume) what |= 0x40;
      if (has_command) what |= 0x80;
      if (what == channel) continue;  // nothing in this cell
      packed.push_back(what);
      if (has_note) {
        packed.push_back(cell.note);
        packed.push_back(cell.instrument);
      }
      if (has_volume) packed.push_back(cell.volume);
      if (has_command) {
        if (cell.command < 'A' || cell.command > 'Z') {
          throw std::invalid_argument("s3m: effect command must be a letter A..Z");
        }
        packed.push_back(static_cast<uint8_t>(cell.command - 'A' + 1));
        packed.push_back(cell.info);
      }
    }
    packed.push_back(0);
  }
  if (packed.size() > kMaxPackedPattern) throw std::invalid_argument("s3m: pattern too large");
  // The length word counts itself.
  Put16(packed, 0, static_cast<uint32_t>(packed.size()));
  return packed;
}

}  // namespace

std::array<uint8_t, kChannels> DefaultChannels() {
  std::array<uint8_t, kChannels> channels{};
  channels.fill(kChannelOff);
  for (int i = 0; i < 16; ++i) {
    channels[i] = static_cast<uint8_t>((i % 2 == 0) ? i / 2 : 8 + i / 2);
  }
  return channels;
}

uint8_t Note(int octave, int semitone) {
  if (octave < 0 || octave > 7 || semitone < 0 || semitone > 11) {
    throw std::invalid_argument("s3m: note out of range");
  }
  return static_cast<uint8_t>(octave << 4 | semitone);
}

std::vector<uint8_t> WriteModule(const Module& module) {
  const std::size_t order_count = module.orders.size();
  const std::size_t instrument_count = module.instruments.size();
  const std::size_t pattern_count = module.patterns.size();
  if (order_count > 256) throw std::invalid_argument("s3m: more than 256 orders");
  if (instrument_count > 99) throw std::invalid_argument("s3m: more than 99 instruments");
  if (pattern_count > 100) throw std::invalid_argument("s3m: more than 100 patterns");
  for (const Instrument& inst : module.instruments) {
    if (inst.loop && (inst.loop_start >= inst.loop_end || inst.loop_end > inst.data.size())) {
      throw std::invalid_argument("s3m: loop outside its sample: " + inst.name);
    }
    if (inst.volume > 64) throw std::invalid_argument("s3m: volume above 64: " + inst.name);
  }
  const bool pan_table = std::any_of(module.panning.begin(), module.panning.end(),
                                     [](uint8_t p) { return p != kNoPan; });

  // Header, order list, parapointers and the optional pan table.
  std::vector<uint8_t> out(kHeaderSize + order_count + 2 * instrument_count + 2 * pattern_count +
                               (pan_table ? kChannels : 0),
                           0);
  PutText(out, 0x00, module.title, 27);
  Put8(out, 0x1C, 0x1A);
  Put8(out, 0x1D, 16);  // type: Scream Tracker 3 module
  Put16(out, 0x20, static_cast<uint32_t>(order_count));
  Put16(out, 0x22, static_cast<uint32_t>(instrument_count));
  Put16(out, 0x24, static_cast<uint32_t>(pattern_count));
  Put16(out, 0x26, 0);  // flags
  Put16(out, 0x28, kTrackerVersion);
  Put16(out, 0x2A, kUnsignedSamples);
  PutText(out, 0x2C, "SCRM", 4);
  Put8(out, 0x30, module.global_volume);
  Put8(out, 0x31, module.initial_speed);
  Put8(out, 0x32, module.initial_tempo);
  Put8(out, 0x33, module.master_volume);
  // Ultra click removal (a Gravis setting); 16 is what Scream Tracker itself saves.
  Put8(out, 0x34, 16);
  Put8(out, 0x35, pan_table ? kReadPanTable : 0);
  std::copy(module.channels.begin(), module.channels.end(), out.begin() + 0x40);
  std::copy(module.orders.begin(), module.orders.end(), out.begin() + kHeaderSize);
  const std::size_t instrument_pointers = kHeaderSize + order_count;
  const std::size_t pattern_pointers = instrument_pointers + 2 * instrument_count;
  if (pan_table) {
    const std::size_t pans = pattern_pointers + 2 * pattern_count;
    for (int c = 0; c < kChannels; ++c) {
      const uint8_t p = module.panning[c];
      out[pans + c] = (p == kNoPan) ? 0 : static_cast<uint8_t>(0x20 | (p & 0x0F));
    }
  }

  // Instrument headers; their sample pointers are filled in once the data is placed.
  std::vector<std::size_t> instrument_at(instrument_count);
  for (std::size_t i = 0; i < instrument_count; ++i) {
    const Instrument& inst = module.instruments[i];
    const uint32_t paragraph = AlignToParagraph(out);
    Put16(out, instrument_pointers + 2 * i, paragraph);
    instrument_at[i] = out.size();
    out.resize(out.size() + kInstrumentSize, 0);
    const std::size_t at = instrument_at[i];
    const bool sample = !inst.data.empty();
    Put8(out, at + 0x00, sample ? 1 : 0);
    PutText(out, at + 0x01, inst.filename, 12);
    Put32(out, at + 0x10, static_cast<uint32_t>(inst.data.size()));
    Put32(out, at + 0x14, inst.loop ? inst.loop_start : 0);
    Put32(out, at + 0x18, inst.loop ? inst.loop_end : 0);
    Put8(out, at + 0x1C, inst.volume);
    Put8(out, at + 0x1E, 0);  // not packed
    Put8(out, at + 0x1F, inst.loop ? 1 : 0);
    Put32(out, at + 0x20, inst.c2spd);
    // Scream Tracker saving for a Sound Blaster leaves 1 in the Gravis memory address;
    // players read that as "made for the Sound Blaster" and mix as that card did.
    if (sample) Put16(out, at + 0x28, 1);
    PutText(out, at + 0x30, inst.name, 28);
    if (sample) PutText(out, at + 0x4C, "SCRS", 4);
  }

  for (std::size_t p = 0; p < pattern_count; ++p) {
    const std::vector<uint8_t> packed = PackPattern(module.patterns[p]);
    Put16(out, pattern_pointers + 2 * p, AlignToParagraph(out));
    out.insert(out.end(), packed.begin(), packed.end());
  }

  for (std::size_t i = 0; i < instrument_count; ++i) {
    const Instrument& inst = module.instruments[i];
    if (inst.data.empty()) continue;
    const uint32_t paragraph = AlignToParagraph(out);
    // The sample pointer is 24 bits: its high byte first, then the low word.
    Put8(out, instrument_at[i] + 0x0D, static_cast<uint8_t>(paragraph >> 16));
    Put16(out, instrument_at[i] + 0x0E, paragraph & 0xFFFF);
    out.insert(out.end(), inst.data.begin(), inst.data.end());
  }
  AlignToParagraph(out);
  return out;
}

}  // namespace s3m
