// Tests of our S3M writer: header bytes checked directly, and small modules read back by
// libopenmpt (channels, orders, patterns, cells, samples).
#include "tools/generators/s3m_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <libopenmpt/libopenmpt.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Little-endian: the low byte comes first. Indexing is unchecked, so at + 1 must lie inside the
// vector.
uint16_t Word(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& b, std::size_t at) {
  // The high word is widened to unsigned before the shift; as a promoted int, a word of 0x8000 or
  // more would not fit after moving up 16 bits.
  return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

// Reads a fixed-width field and cuts it at the first NUL. A field filled to its last byte has
// none; find then returns npos and all n characters are kept.
std::string Text(const std::vector<uint8_t>& b, std::size_t at, std::size_t n) {
  std::string s(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + n));
  return s.substr(0, s.find('\0'));
}

// A square wave of distinct length so that a mix-up between the two samples shows.
std::vector<uint8_t> Square(std::size_t length, std::size_t period) {
  std::vector<uint8_t> data(length);
  // The two levels lie 72 above and below the unsigned midpoint 128. With period 40, twenty high
  // samples are followed by twenty low ones; 333 samples of period 6 end after a high half.
  for (std::size_t i = 0; i < length; ++i) data[i] = (i % period < period / 2) ? 200 : 56;
  return data;
}

// Two instruments, three patterns, orders with a skip marker and two end markers.
s3m::Module SmallModule() {
  s3m::Module m;
  m.title = "writer fixture";
  // Volume, speed and tempo all differ, so a writer that swapped two of these fields would fail
  // the header checks.
  m.global_volume = 48;
  m.initial_speed = 5;
  m.initial_tempo = 140;
  m.orders = {0, 2, s3m::kOrderSkip, 1, s3m::kOrderEnd, s3m::kOrderEnd};

  s3m::Instrument lead;
  lead.name = "square lead, looped";
  lead.data = Square(1000, 40);
  lead.c2spd = 16726;
  lead.volume = 50;
  lead.loop = true;
  lead.loop_start = 200;
  // The loop end is exclusive: 1000 equals the sample's length and is accepted, while 1001 is
  // refused in the test of invalid modules.
  lead.loop_end = 1000;
  s3m::Instrument click;
  click.name = "click, one shot";
  click.data = Square(333, 6);
  m.instruments = {lead, click};

  // The patterns are sized before any reference to a cell is taken, because a later resize could
  // move them and leave a, b, off and fx dangling.
  m.patterns.resize(3);
  s3m::Cell& a = m.patterns[0].rows[0][0];
  a.note = s3m::Note(4, 0);
  a.instrument = 1;
  a.volume = 33;
  a.command = 'A';
  a.info = 6;
  // Channel 15 is the last one enabled and row 17 is mid-pattern, so the packed form has to carry
  // both the channel number and the empty rows before it.
  s3m::Cell& b = m.patterns[1].rows[17][15];
  b.note = s3m::Note(5, 9);
  b.instrument = 2;
  s3m::Cell& off = m.patterns[1].rows[20][15];
  off.note = s3m::kNoteOff;
  s3m::Cell& fx = m.patterns[2].rows[63][7];
  fx.command = 'D';
  fx.info = 0x0F;
  return m;
}

TEST(S3mWriter, HeaderBytes) {
  const std::vector<uint8_t> b = s3m::WriteModule(SmallModule());
  // Guards the unchecked header reads below, which would otherwise run past the end of a truncated
  // result.
  ASSERT_GE(b.size(), 0x60u);
  EXPECT_EQ(Text(b, 0, 28), "writer fixture");
  EXPECT_EQ(b[0x1C], 0x1A);
  EXPECT_EQ(b[0x1D], 16);
  EXPECT_EQ(Word(b, 0x20), 6);  // orders
  EXPECT_EQ(Word(b, 0x22), 2);  // instruments
  EXPECT_EQ(Word(b, 0x24), 3);  // patterns
  EXPECT_EQ(Word(b, 0x2A), 2);  // unsigned samples
  EXPECT_EQ(Text(b, 0x2C, 4), "SCRM");
  EXPECT_EQ(b[0x30], 48);
  EXPECT_EQ(b[0x31], 5);
  EXPECT_EQ(b[0x32], 140);
  EXPECT_EQ(b[0x33], 0xB0);
  EXPECT_EQ(b[0x35], 0);  // no pan table asked for
  // Each even channel c takes c / 2 and each odd one 8 + c / 2, so channel 5 holds 10. The upper
  // sixteen are off, marked by 255.
  const uint8_t channels[32] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
  for (int c = 0; c < 32; ++c) EXPECT_EQ(b[0x40 + c], channels[c]) << "channel " << c;
  // The skip marker is stored as 254 and an end marker as 255, and both count towards the six
  // orders in the header.
  const uint8_t orders[6] = {0, 2, 254, 1, 255, 255};
  for (int o = 0; o < 6; ++o) EXPECT_EQ(b[0x60 + o], orders[o]) << "order " << o;
  EXPECT_EQ(b.size() % 16, 0u);
}

TEST(S3mWriter, InstrumentAndPatternBlocksSitOnParagraphs) {
  const std::vector<uint8_t> b = s3m::WriteModule(SmallModule());
  // The pointer tables follow the 96 header bytes and the six order bytes: instruments at 102,
  // then, after two 2-byte entries, patterns at 106.
  const std::size_t instrument_pointers = 0x60 + 6;
  const std::size_t pattern_pointers = instrument_pointers + 2 * 2;

  // Pointers count 16-byte paragraphs, so a block that started anywhere else could not be
  // addressed.
  const std::size_t lead = std::size_t{Word(b, instrument_pointers)} * 16;
  EXPECT_EQ(b[lead], 1);
  EXPECT_EQ(Dword(b, lead + 0x10), 1000u);
  EXPECT_EQ(Dword(b, lead + 0x14), 200u);
  EXPECT_EQ(Dword(b, lead + 0x18), 1000u);
  EXPECT_EQ(b[lead + 0x1C], 50);
  EXPECT_EQ(b[lead + 0x1F], 1);  // loop flag
  EXPECT_EQ(Dword(b, lead + 0x20), 16726u);
  EXPECT_EQ(Text(b, lead + 0x30, 28), "square lead, looped");
  EXPECT_EQ(Text(b, lead + 0x4C, 4), "SCRS");
  // The sample address is a 24-bit paragraph number split in two: its high byte at 0x0D and its
  // low word at 0x0E.
  const std::size_t data = (std::size_t{b[lead + 0x0D]} << 16 | Word(b, lead + 0x0E)) * 16;
  // Stops the test before std::equal could read beyond the end of the file.
  ASSERT_LE(data + 1000, b.size());
  const std::vector<uint8_t> square = Square(1000, 40);
  EXPECT_TRUE(
      std::equal(square.begin(), square.end(), b.begin() + static_cast<std::ptrdiff_t>(data)));

  const std::size_t click = std::size_t{Word(b, instrument_pointers + 2)} * 16;
  EXPECT_EQ(b[click + 0x1F], 0);  // one shot
  // The length is the true sample count, not one rounded up to the next paragraph, which would be
  // 336.
  EXPECT_EQ(Dword(b, click + 0x10), 333u);

  // Pattern 1: one row with channel 15's note and instrument (row 17), one with the note-off.
  const std::size_t p1 = std::size_t{Word(b, pattern_pointers + 2)} * 16;
  const uint16_t length = Word(b, p1);
  // The two leading zeros hold the place of the length word, which counts itself as well as the
  // packed rows.
  std::vector<uint8_t> expected(2, 0);
  for (int row = 0; row < 64; ++row) {
    // The leading byte joins the channel number with 0x20, the flag for a note and instrument byte
    // to follow. Octave 5, semitone 9 packs as 0x59.
    if (row == 17) expected.insert(expected.end(), {0x20 | 15, 0x59, 2});
    // The flag covers both bytes, so a note-off still carries an instrument byte, here 0.
    if (row == 20) expected.insert(expected.end(), {0x20 | 15, 254, 0});
    // A zero closes each row, even an empty one, so the block takes 2 + 64 + 3 + 3 = 72 bytes.
    expected.push_back(0);
  }
  expected[0] = static_cast<uint8_t>(expected.size());
  expected[1] = static_cast<uint8_t>(expected.size() >> 8);
  ASSERT_EQ(length, expected.size());
  EXPECT_TRUE(
      std::equal(expected.begin(), expected.end(), b.begin() + static_cast<std::ptrdiff_t>(p1)));
}

TEST(S3mWriter, PanTableWhenAskedFor) {
  // Setting any pan adds a table after the pattern pointers, at 96 + 6 + 4 + 6 = 112, and 252 in
  // the header announces it.
  s3m::Module m = SmallModule();
  m.panning[0] = 3;
  m.panning[1] = 12;
  const std::vector<uint8_t> b = s3m::WriteModule(m);
  EXPECT_EQ(b[0x35], 252);
  const std::size_t pans = 0x60 + 6 + 2 * 2 + 2 * 3;
  // 0x20 marks an entry as set and the low four bits hold the pan, so 3 becomes 0x23. A channel
  // without a pan stays 0.
  EXPECT_EQ(b[pans + 0], 0x23);
  EXPECT_EQ(b[pans + 1], 0x2C);
  EXPECT_EQ(b[pans + 2], 0);
}

TEST(S3mWriter, ReadBackByLibopenmpt) {
  using Cmd = openmpt::module;
  const std::vector<uint8_t> bytes = s3m::WriteModule(SmallModule());
  // The constructor throws on data it cannot load, which fails the test before any query is made.
  openmpt::module mod(bytes);
  EXPECT_EQ(mod.get_metadata("type"), "s3m");
  EXPECT_EQ(mod.get_metadata("title"), "writer fixture");
  EXPECT_EQ(mod.get_metadata("tracker"), "Scream Tracker 3.20 (SB)");
  EXPECT_EQ(mod.get_num_channels(), 16);
  EXPECT_EQ(mod.get_num_patterns(), 3);
  EXPECT_EQ(mod.get_num_samples(), 2);
  // A lower bound leaves open whether the reader counts the end markers. Order 2, the skip marker,
  // names no pattern and is not queried.
  ASSERT_GE(mod.get_num_orders(), 4);
  EXPECT_EQ(mod.get_order_pattern(0), 0);
  EXPECT_EQ(mod.get_order_pattern(1), 2);
  EXPECT_EQ(mod.get_order_pattern(3), 1);
  EXPECT_EQ(mod.get_pattern_num_rows(0), 64);
  // Nothing has been rendered yet, so this is the header's speed 5; the A06 in the first row has
  // not taken effect.
  EXPECT_EQ(mod.get_current_speed(), 5);
  EXPECT_EQ(mod.get_current_tempo(), 140);
  const std::vector<std::string> names = mod.get_sample_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "square lead, looped");
  EXPECT_EQ(names[1], "click, one shot");

  // Pattern 0, row 0, channel 0: C-4 instrument 1, volume 33, effect A06.
  EXPECT_EQ(mod.format_pattern_row_channel_command(0, 0, 0, Cmd::command_note), "C-5");
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, Cmd::command_instrument), 1);
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, Cmd::command_volume), 33);
  EXPECT_EQ(mod.format_pattern_row_channel_command(0, 0, 0, Cmd::command_effect), "A");
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, Cmd::command_parameter), 6);
  // Pattern 1: A-5 with instrument 2 on the last enabled channel, then a note-off.
  EXPECT_EQ(mod.format_pattern_row_channel_command(1, 17, 15, Cmd::command_note), "A-6");
  EXPECT_EQ(mod.get_pattern_row_channel_command(1, 17, 15, Cmd::command_instrument), 2);
  EXPECT_EQ(mod.format_pattern_row_channel_command(1, 20, 15, Cmd::command_note), "^^^");
  // Pattern 2, row 63, channel 7: a volume slide D0F and nothing else.
  EXPECT_EQ(mod.format_pattern_row_channel_command(2, 63, 7, Cmd::command_effect), "D");
  EXPECT_EQ(mod.get_pattern_row_channel_command(2, 63, 7, Cmd::command_parameter), 0x0F);
  EXPECT_EQ(mod.get_pattern_row_channel_command(2, 63, 7, Cmd::command_note), 0);

  // Played through: orders 0, 1, (skip), 3 at tempo 140; A06 in the first row sets speed 6 at
  // once -> 3 x 64 x 6 x 2.5/140 s, to within the mixer's rounding of a tick to whole samples.
  EXPECT_NEAR(mod.get_duration_seconds(), 3 * 64 * 6 * 2.5 / 140, 0.01);
}

TEST(S3mWriter, SilentChannelsLeftOut) {
  s3m::Module m = SmallModule();
  // Everything is switched off first, then channels 0 to 3 get the settings 0, 8, 1 and 9, and the
  // reader must report just those four.
  m.channels.fill(s3m::kChannelOff);
  for (int c = 0; c < 4; ++c) m.channels[c] = static_cast<uint8_t>(c % 2 == 0 ? c / 2 : 8 + c / 2);
  m.patterns[1].rows[17][15] = s3m::Cell{};
  m.patterns[1].rows[20][15] = s3m::Cell{};
  openmpt::module mod(s3m::WriteModule(m));
  EXPECT_EQ(mod.get_num_channels(), 4);
}

TEST(S3mWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*spoil)(s3m::Module&);
  };
  // Where there is a numeric limit, the value sits just past it, such as volume 65 or 101
  // patterns. The empty loop starts at 1000, which is also its end.
  const Case cases[] = {
      {"loop past the end", [](s3m::Module& m) { m.instruments[0].loop_end = 1001; }},
      {"empty loop", [](s3m::Module& m) { m.instruments[0].loop_start = 1000; }},
      {"volume above 64", [](s3m::Module& m) { m.instruments[1].volume = 65; }},
      {"257 orders", [](s3m::Module& m) { m.orders.assign(257, 0); }},
      {"101 patterns", [](s3m::Module& m) { m.patterns.resize(101); }},
      {"effect not a letter", [](s3m::Module& m) { m.patterns[0].rows[1][1].command = '1'; }},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh module. The unspoiled one is accepted in the tests above, so an
    // exception here comes from the single change.
    s3m::Module m = SmallModule();
    c.spoil(m);
    EXPECT_THROW(s3m::WriteModule(m), std::invalid_argument) << c.name;
  }
}

TEST(S3mWriter, NoteValues) {
  // The octave goes in the high four bits and the semitone in the low four: 7 and 11 give 0x7B.
  // Octave 8 and semitone 12 are the first values refused.
  EXPECT_EQ(s3m::Note(0, 0), 0x00);
  EXPECT_EQ(s3m::Note(4, 0), 0x40);
  EXPECT_EQ(s3m::Note(7, 11), 0x7B);
  EXPECT_THROW(s3m::Note(8, 0), std::invalid_argument);
  EXPECT_THROW(s3m::Note(3, 12), std::invalid_argument);
}

}  // namespace
