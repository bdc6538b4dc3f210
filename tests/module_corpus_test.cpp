// LoadModule against damaged copies of the built-in song: the mended answers one by one, then a
// seeded corpus (byte flips, truncations at every boundary, header fields set to edge values),
// each answered with 0 or one of the documented load errors, with the DOS memory back where it
// was. The corpus runs in a child process under an alarm, so a hang fails instead of stalling.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "music/player.h"
#include "shell/module_image.h"
#include "tests/support/child_run.h"
#include "tests/support/seeded_random.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t Word(const Bytes& d, std::size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
void PutWord(Bytes& d, std::size_t at, uint16_t v) {
  d[at] = uint8_t(v);
  d[at + 1] = uint8_t(v >> 8);
}
void PutDword(Bytes& d, std::size_t at, uint32_t v) {
  PutWord(d, at, uint16_t(v));
  PutWord(d, at + 2, uint16_t(v >> 16));
}

// Where the parts of the song lie.
struct Layout {
  std::size_t orders, instruments, patterns;
  std::vector<std::size_t> instrument_at, pattern_at;
  std::vector<std::size_t> sample_at, sample_bytes;  // of the sampled instruments
  std::vector<std::size_t> boundaries;                // every place a part begins or ends
};

Bytes Song() { return Bytes(ModuleImage, ModuleImage + kModuleImageSize); }

Layout LayoutOf(const Bytes& d) {
  Layout l;
  l.orders = Word(d, 0x20);
  l.instruments = Word(d, 0x22);
  l.patterns = Word(d, 0x24);
  std::size_t table = 0x60 + l.orders;
  l.boundaries = {0, 0x2C, 0x30, 0x60, table, table + 2 * l.instruments,
                  table + 2 * (l.instruments + l.patterns), d.size()};
  for (std::size_t i = 0; i < l.instruments; ++i) {
    std::size_t at = std::size_t(Word(d, table + 2 * i)) * 16;
    l.instrument_at.push_back(at);
    l.boundaries.insert(l.boundaries.end(), {at, at + 0x10, at + 0x50});
    if (d[at] != 1) continue;
    std::size_t data = (std::size_t(d[at + 0x0D]) << 16 | Word(d, at + 0x0E)) * 16;
    std::size_t bytes = Word(d, at + 0x10) | std::size_t(Word(d, at + 0x12)) << 16;
    l.sample_at.push_back(data);
    l.sample_bytes.push_back(bytes);
    l.boundaries.insert(l.boundaries.end(), {data, data + bytes / 2, data + bytes});
  }
  for (std::size_t i = 0; i < l.patterns; ++i) {
    std::size_t at = std::size_t(Word(d, table + 2 * (l.instruments + i))) * 16;
    l.pattern_at.push_back(at);
    l.boundaries.insert(l.boundaries.end(), {at, at + 2, at + Word(d, at)});
  }
  return l;
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint16_t LargestFreeBlock() {
  uint16_t segment, largest = 0;
  pc::DosAllocate(0xFFFF, segment, largest);
  return largest;
}

// Loads `bytes` as a module on a fresh player: 0 or LoadError; `memory_back` tells whether the
// DOS memory was where it was once the module was freed (and at once after a failure).
int16_t Load(const Bytes& bytes, bool& memory_back) {
  WriteFile("damaged.s3m", bytes);
  uint16_t before = LargestFreeBlock();
  bool loaded = LoadModule("damaged.s3m");
  int16_t answer = loaded ? 0 : LoadError;
  memory_back = loaded || LargestFreeBlock() == before;
  FreeModule();
  memory_back = memory_back && LargestFreeBlock() == before;
  return answer;
}

class ModuleDamage : public ::testing::Test {
 protected:
  void SetUp() override { StartupPlayer(); }
  void TearDown() override { DonePlayer(); }
  testing_support::TempCurrentDirectory dir_;
  testing_support::PoweredMachine machine_;
};

TEST_F(ModuleDamage, ZeroLengthPartsLoadAndMissingDataIsCorrupt) {
  const Bytes song = Song();
  const Layout l = LayoutOf(song);
  std::size_t first_sampled = 0;
  while (song[l.instrument_at[first_sampled]] != 1) ++first_sampled;
  const std::size_t sample_header = l.instrument_at[first_sampled];
  const std::size_t pattern_pointer = 0x60 + l.orders + 2 * l.instruments;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    int16_t answer;
  };
  const Case cases[] = {
      {"the song itself", [](Bytes&) {}, 0},
      {"a sampled instrument of length 0", [&](Bytes& d) { PutDword(d, sample_header + 0x10, 0); },
       0},
      {"a pattern of packed length 0", [&](Bytes& d) { PutWord(d, l.pattern_at[0], 0); }, 0},
      {"a pattern pointer of 1", [&](Bytes& d) { PutWord(d, pattern_pointer, 1); }, 0},
      {"a sample length of 0xFFFFFFF1",
       [&](Bytes& d) { PutDword(d, sample_header + 0x10, 0xFFFFFFF1); }, -3},
      {"a sample length past the end",
       [&](Bytes& d) { PutDword(d, sample_header + 0x10, uint32_t(d.size())); }, -3},
      {"cut inside the last sample's data",
       [&](Bytes& d) { d.resize(l.sample_at.back() + l.sample_bytes.back() / 2); }, -3},
      {"cut one byte short", [](Bytes& d) { d.pop_back(); }, -3},
      {"no patterns", [](Bytes& d) { PutWord(d, 0x24, 0); }, -3},
      {"an order list of end markers only",
       [&](Bytes& d) { std::fill_n(d.begin() + 0x60, l.orders, uint8_t(0xFF)); }, -3},
      {"a pattern packed past the end", [&](Bytes& d) { PutWord(d, l.pattern_at.back(), 0xFFFF); },
       -3},
      {"no signature", [](Bytes& d) { d[0x2C] = 'X'; }, -2},
  };
  for (const Case& c : cases) {
    Bytes d = song;
    c.damage(d);
    bool memory_back = false;
    EXPECT_EQ(Load(d, memory_back), c.answer) << c.what;
    EXPECT_TRUE(memory_back) << c.what;
  }
}

// One damaged copy of the song, chosen by the seeded generator.
Bytes DamagedCopy(SeededRandom& rng, const Bytes& song, const Layout& l, std::string& kind) {
  Bytes d = song;
  switch (rng.Range(0, 2)) {
    case 0: {  // bytes flipped anywhere
      kind = "flip";
      for (int n = rng.Range(1, 8); n > 0; --n)
        d[rng.Next() % d.size()] ^= uint8_t(rng.Range(1, 255));
      break;
    }
    case 1: {  // cut at or next to a boundary
      kind = "cut";
      std::size_t at =
          l.boundaries[rng.Next() % l.boundaries.size()] + std::size_t(rng.Range(0, 4));
      d.resize(std::min(d.size(), at >= 2 ? at - 2 : 0));
      break;
    }
    default: {  // a header field set to an edge value
      kind = "field";
      static const uint32_t kValues[] = {0,          1,          2,         0x7F,   0x80,
                                         0xFF,       0x100,      0x7FFF,    0xFFFF, 0x10000,
                                         0xFFFFFFF0, 0xFFFFFFF1, 0xFFFFFFFF};
      uint32_t value = rng.Range(0, 3) == 0 ? rng.Next() : kValues[rng.Next() % std::size(kValues)];
      std::size_t ins = l.instrument_at[rng.Next() % l.instrument_at.size()];
      std::size_t pat = l.pattern_at[rng.Next() % l.pattern_at.size()];
      std::size_t pointers = 0x60 + l.orders;
      switch (rng.Range(0, 9)) {
        case 0: PutWord(d, 0x20, uint16_t(value)); break;  // order count
        case 1: PutWord(d, 0x22, uint16_t(value)); break;  // instrument count
        case 2: PutWord(d, 0x24, uint16_t(value)); break;  // pattern count
        case 3: PutDword(d, ins + 0x10, value); break;      // sample length
        case 4:
          d[ins + 0x0D] = uint8_t(value >> 16), PutWord(d, ins + 0x0E, uint16_t(value));
          break;                                             // data
        case 5: d[ins] = uint8_t(value); break;              // instrument type
        case 6: d[ins + 0x1F] = uint8_t(value); break;       // sample flags
        case 7:
          PutWord(d, pointers + 2 * (rng.Next() % (l.instruments + l.patterns)), uint16_t(value));
          break;
        case 8: PutWord(d, pat, uint16_t(value)); break;     // packed pattern length
        default: d[0x60 + rng.Next() % l.orders] = uint8_t(value); break;  // an order entry
      }
    }
  }
  return d;
}

// Runs `cases` damaged copies in a child process with `seconds` to finish; every answer must
// be 0, -1, -2 or -3 with the memory back. Prints the count of each answer by kind of damage.
void RunCorpus(uint32_t seed, int cases, unsigned seconds) {
  const Bytes song = Song();
  const Layout l = LayoutOf(song);
  const int code = testing_support::RunInChild([&] {
    FILE* out = std::fopen("answers.txt", "w");
    SeededRandom rng{seed};
    for (int i = 0; i < cases; ++i) {
      std::string kind;
      Bytes d = DamagedCopy(rng, song, l, kind);
      bool memory_back = false;
      int answer = Load(d, memory_back);
      std::fprintf(out, "%d %s %d %d\n", i, kind.c_str(), answer, memory_back ? 1 : 0);
      std::fflush(out);
    }
    std::fclose(out);
    return 0;
  }, seconds);
  std::ifstream in("answers.txt");
  std::map<std::string, int> tally;
  int seen = 0, index, answer, memory_back;
  std::string kind;
  while (in >> index >> kind >> answer >> memory_back) {
    ++seen;
    ++tally[kind + " " + std::to_string(answer)];
    EXPECT_TRUE(answer == 0 || answer == -1 || answer == -2 || answer == -3)
        << "case " << index << ": " << answer;
    EXPECT_TRUE(memory_back) << "case " << index;
  }
  ASSERT_EQ(code, 0) << "the corpus did not finish: case " << seen
                     << " crashed or hung (exit code " << code << ", -1 for out of time)";
  EXPECT_EQ(seen, cases);
  for (const auto& [what, count] : tally) std::printf("  %-10s %d\n", what.c_str(), count);
}

TEST_F(ModuleDamage, ASeededCorpusIsAnsweredWithDocumentedCodes) { RunCorpus(16, 400, 120); }

// The larger run, for a developer: cmake --build build --target module_corpus
TEST_F(ModuleDamage, DISABLED_LargeCorpus) { RunCorpus(2016, 20000, 3600); }

}  // namespace
