// The S3M player over libopenmpt. The card's interrupt mixes: it renders the song a steady
// row ahead of the card into a look-ahead ring, in chunks of at most one tick, noting the
// exact frame at which every row starts, hands the card what it asks for, and sets the position
// from the frames the card has played: while row r sounds, the position names the row after it (the
// next row to be processed).
#include "music/player.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <sstream>
#include <vector>

#include "pc/console.h"
#include "pc/pc.h"
#include "runtime/exit_procs.h"

volatile uint16_t MusicOrder = 0;
volatile uint8_t MusicRow = 0;
int16_t LoadError = 0;
int16_t PlayerError = 0;
uint8_t LoopSong = 0;

namespace {

constexpr uint16_t kPlayerMemoryParagraphs = 8000 / 16;
// Two DMA halves of 4 KiB and the 8 KiB mixing buffer.
constexpr uint16_t kMixBufferParagraphs = 16384 / 16;
constexpr std::size_t kLookaheadSeconds = 4;
constexpr std::size_t kRowRing = 1024;
constexpr std::size_t kChunkFrames = 128;
// NO SOUND steps the song through its ticks at this rate, where a tick is 9 to 78 frames.
constexpr uint32_t kStepRate = 1000;

struct RowStart {
  uint64_t frame;
  uint16_t order;
  uint8_t row;
};

struct Player {
  // The card defaults, as the player sets them at start-up.
  uint16_t base_port = 0x220;
  uint8_t irq = 7, dma = 1, dma16 = 5;

  bool memory_reserved = false;
  uint16_t player_segment = 0;
  bool buffers_reserved = false;
  uint16_t buffers_segment = 0;
  std::vector<uint16_t> module_segments;
  std::unique_ptr<openmpt::module_ext> module;

  bool device_set = false;
  pc::SoundOutput output = pc::SoundOutput::Silent;
  int output_index = 0;
  uint32_t rate = 45454;
  int channels = 2;
  bool playing = false;
  bool silent = false;      // NO SOUND: the song is stepped, not mixed
  bool ends_next = false;   // NO SOUND: the song ended on the tick just due
  bool song_ended = false;
  bool have_start = false;
  uint16_t start_order = 0;
  uint8_t start_row = 0;

  // Look-ahead: frames rendered and not yet handed to the card, as a ring.
  std::vector<float> fifo;
  std::size_t fifo_frames = 0;
  uint64_t rendered = 0;  // frames rendered since the start
  uint64_t written = 0;   // frames handed to the card
  uint64_t next_tick = 0; // the frame on which the next tick begins
  std::vector<float> chunk;

  std::array<RowStart, kRowRing> rows;
  std::size_t row_first = 0, row_count = 0;
};

// The one player of the program, made on first use; the exit handlers that shut it down run
// in main, before it is destroyed.
Player& ThePlayer() {
  static Player player;
  return player;
}

const RowStart& RowAt(std::size_t i) {
  return ThePlayer().rows[(ThePlayer().row_first + i) % kRowRing];
}

void PushRowStart(uint64_t frame, uint16_t order, uint8_t row) {
  auto& p = ThePlayer();
  if (p.row_count == kRowRing) {  // the oldest is long past; drop it
    p.row_first = (p.row_first + 1) % kRowRing;
    --p.row_count;
  }
  p.rows[(p.row_first + p.row_count) % kRowRing] = {frame, order, row};
  ++p.row_count;
}

// Frames of one tick at the current tempo: Trunc(2.5 x rate / tempo).
std::size_t TickFramesAt(uint32_t rate) {
  auto& p = ThePlayer();
  int32_t tempo = std::max<int32_t>(1, int32_t(p.module->get_current_tempo()));
  return std::max<std::size_t>(1, std::size_t(2.5 * rate / tempo));
}
std::size_t TickFrames() { return TickFramesAt(ThePlayer().rate); }

// NO SOUND: advances the song by exactly one tick at the stepping rate, with every channel at
// volume 0. Its first frame makes the player process the tick (and the row, on its first tick),
// which may set a new tempo; the rest of the tick at that tempo follows, so that the next call
// begins the next tick. False when the song had ended before this tick.
bool StepTick() {
  auto& p = ThePlayer();
  std::array<float, kChunkFrames> scratch;
  if (p.module->read(int32_t(kStepRate), 1, scratch.data()) == 0) return false;
  for (std::size_t rest = TickFramesAt(kStepRate) - 1; rest > 0;) {
    std::size_t n = std::min(rest, scratch.size());
    if (p.module->read(int32_t(kStepRate), n, scratch.data()) == 0) break;
    rest -= n;
  }
  return true;
}

// Mixes the frames of one chunk into out, or, for NO SOUND, steps the song through the tick that
// begins in the chunk and leaves the chunk silent; returns the frames the song filled. Where
// the song ends within a chunk, the frames after it are silent and the next chunk finds it
// ended, whichever way the song runs, so that both runs see the same rows to the end.
std::size_t FillChunk(float* out, std::size_t frames) {
  auto& p = ThePlayer();
  if (!p.silent)
    return p.channels == 2 ? p.module->read_interleaved_stereo(int32_t(p.rate), frames, out)
                           : p.module->read(int32_t(p.rate), frames, out);
  if (p.ends_next) return 0;
  if (p.next_tick < p.rendered + frames && !StepTick()) {
    // The song ended where this tick would have begun: a mixing run fills the chunk up to that
    // frame, or nothing when the chunk begins there.
    std::size_t filled = std::size_t(p.next_tick - p.rendered);
    p.ends_next = filled > 0;
    return filled;
  }
  return frames;
}

// Renders one chunk of at most one tick, so that at most one tick begins in it. The player
// processes a tick (and a row, on the row's first tick) as it renders the tick's first frame:
// a row that began in the chunk began on that frame, which the running sum of tick lengths
// names exactly, whatever the chunk's own bounds.
void RenderChunk() {
  auto& p = ThePlayer();
  std::size_t frames = std::min(TickFrames(), kChunkFrames);
  float* out = p.chunk.data();
  std::size_t got = 0;
  if (!p.song_ended) {
    got = FillChunk(out, frames);
    if (got == 0) p.song_ended = true;
  }
  std::fill(out + (p.silent ? 0 : got * p.channels), out + frames * p.channels, 0.0f);
  if (!p.song_ended && p.next_tick < p.rendered + frames) {
    uint16_t order = uint16_t(p.module->get_current_order());
    uint8_t row = uint8_t(p.module->get_current_row());
    const RowStart& last = RowAt(p.row_count - 1);
    if (order != last.order || row != last.row) PushRowStart(p.next_tick, order, row);
    p.next_tick += TickFrames();  // at the tempo the new tick may just have set
  }
  for (std::size_t i = 0; i < frames; ++i) {
    std::size_t slot = std::size_t((p.rendered + i) % p.fifo_frames) * p.channels;
    for (int c = 0; c < p.channels; ++c) p.fifo[slot + c] = out[i * p.channels + c];
  }
  p.rendered += frames;
}

bool RowStartsAfter(uint64_t frame) {
  auto& p = ThePlayer();
  return p.song_ended || RowAt(p.row_count - 1).frame > frame;
}

// How far rendering runs ahead of the card: a row and a tick at the current speed and tempo,
// so that the start of the row after the one sounding is known before the card plays it.
// Rendering a row at once whenever the next one was needed made every eighth refresh or so
// many times slower than the others.
uint64_t Lead() {
  uint64_t speed = uint64_t(std::max<int32_t>(1, ThePlayer().module->get_current_speed()));
  return (speed + 1) * TickFrames();
}

// Sets the position from the frames the card has played.
void UpdatePosition(uint64_t heard) {
  auto& p = ThePlayer();
  // Rows entirely played are forgotten; the first one left is the row sounding now.
  while (p.row_count > 1 && RowAt(1).frame <= heard) {
    p.row_first = (p.row_first + 1) % kRowRing;
    --p.row_count;
  }
  if (p.row_count > 1) {
    MusicOrder = RowAt(1).order;
    MusicRow = RowAt(1).row;
  }
}

// The card's interrupt.
void SoundInterrupt() {
  auto& p = ThePlayer();
  std::size_t wanted = pc::SoundFramesWanted();
  uint64_t target = p.written + wanted;
  // A steady lead: each interrupt renders about what the card asked for, and more only when
  // a change of speed or tempo left the next row's start beyond the lead.
  uint64_t ahead = target + Lead();
  while (p.rendered - p.written + kChunkFrames < p.fifo_frames &&
         (p.rendered < ahead || !RowStartsAfter(target)))
    RenderChunk();
  wanted = std::size_t(std::min<uint64_t>(wanted, p.rendered - p.written));
  while (wanted > 0) {
    std::size_t slot = std::size_t(p.written % p.fifo_frames);
    std::size_t n = std::min(wanted, p.fifo_frames - slot);
    pc::SoundWrite(p.fifo.data() + slot * p.channels, n);
    p.written += n;
    wanted -= n;
  }
  UpdatePosition(pc::SoundFramesHeard());
}

// NO SOUND hears nothing: the song is stepped tick by tick at a low rate (StepTick) with every
// channel at volume 0, which the mixer passes over. Every tick and row is still processed
// (speed, tempo, delays, breaks, jumps, loops), and the tick lengths at the output's rate follow
// from the tempo as the mixer's do, so the song position moves exactly as when it is heard.
// (Muting the channels instead would pass over a muted channel's effects too.)
void SilenceChannels(bool silent) {
  auto& p = ThePlayer();
  auto* interactive = static_cast<openmpt::ext::interactive*>(
      p.module->get_interface(openmpt::ext::interactive_id));
  if (interactive == nullptr) return;  // a library without it mixes as for a card
  for (int32_t channel = 0; channel < p.module->get_num_channels(); ++channel)
    interactive->set_channel_volume(channel, silent ? 0.0 : 1.0);
}

void FreeModuleMemory() {
  for (uint16_t segment : ThePlayer().module_segments) pc::DosFree(segment);
  ThePlayer().module_segments.clear();
}

// Takes `bytes` of DOS memory for one part of the module; a part of no bytes takes none.
bool Reserve(uint64_t bytes) {
  if (bytes == 0) return true;
  uint16_t segment, largest;
  uint64_t paragraphs = (bytes + 15) / 16;
  if (paragraphs > 0xFFFF || pc::DosAllocate(uint16_t(paragraphs), segment, largest) != 0)
    return false;
  ThePlayer().module_segments.push_back(segment);
  return true;
}

uint16_t Word(const std::vector<uint8_t>& d, std::size_t at) {
  return uint16_t(d[at] | d[at + 1] << 8);
}
uint32_t Dword(const std::vector<uint8_t>& d, std::size_t at) {
  return uint32_t(Word(d, at)) | uint32_t(Word(d, at + 2)) << 16;
}

// Takes DOS memory for every pattern and sample, as the player keeps them: kNotEnoughMemory when
// memory runs out, kFileCorrupt when the file does not hold what its own header promises
// (pointers or sample data past its end, parts longer than the file, no pattern to play).
int16_t ReserveModuleMemory(const std::vector<uint8_t>& d) {
  if (d.size() < 0x60) return player_error::kFileCorrupt;
  std::size_t orders = Word(d, 0x20), instruments = Word(d, 0x22), patterns = Word(d, 0x24);
  std::size_t table = 0x60 + orders;
  if (table + 2 * (instruments + patterns) > d.size()) return player_error::kFileCorrupt;
  bool playable = false;  // an order entry names one of the patterns
  for (std::size_t i = 0; i < orders; ++i)
    playable |= d[0x60 + i] < std::min<std::size_t>(patterns, 254);
  if (!playable) return player_error::kFileCorrupt;
  for (std::size_t i = 0; i < instruments; ++i) {
    std::size_t at = std::size_t(Word(d, table + 2 * i)) * 16;
    if (at == 0) continue;
    if (at + 0x50 > d.size()) return player_error::kFileCorrupt;
    if (d[at] != 1) continue;  // only sampled instruments carry data
    uint8_t flags = d[at + 0x1F];
    uint64_t bytes = uint64_t(Dword(d, at + 0x10)) * (flags & 2 ? 2 : 1) * (flags & 4 ? 2 : 1);
    uint64_t data = (uint64_t(d[at + 0x0D]) << 16 | Word(d, at + 0x0E)) * 16;
    if (bytes > 0 && data + bytes > d.size()) return player_error::kFileCorrupt;
    if (!Reserve(bytes)) return player_error::kNotEnoughMemory;
  }
  for (std::size_t i = 0; i < patterns; ++i) {
    std::size_t at = std::size_t(Word(d, table + 2 * (instruments + i))) * 16;
    if (at == 0) continue;
    if (at + 2 > d.size()) return player_error::kFileCorrupt;
    uint16_t packed = Word(d, at);
    if (at + packed > d.size()) return player_error::kFileCorrupt;
    if (!Reserve(packed)) return player_error::kNotEnoughMemory;
  }
  return 0;
}

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& data) {
  uint16_t handle;
  if (pc::DosOpenFile(name, handle) != 0) return false;
  uint32_t size = 0;
  bool ok = pc::DosFileSize(handle, size) == 0;
  data.resize(ok ? size : 0);
  for (std::size_t done = 0; ok && done < data.size();) {
    uint16_t read = 0;
    uint16_t count = uint16_t(std::min<std::size_t>(data.size() - done, 0xFFF0));
    ok = pc::DosReadFile(handle, data.data() + done, count, read) == 0 && read == count;
    done += read;
  }
  pc::DosCloseFile(handle);
  return ok;
}

bool Fail(int16_t& code, int16_t value) {
  code = value;
  return false;
}

// Reads a number typed at the console, echoing it; Esc counts as 0.
int ReadTypedNumber() {
  std::string typed;
  for (;;) {
    uint16_t key = pc::BiosReadKey();
    char ch = char(key & 0xFF);
    if (ch == '\r') break;
    if (uint8_t(key >> 8) == pc::kScanEsc) {
      pc::ConsoleWriteLine();  // whatever follows starts a line of its own
      return 0;
    }
    if (ch == 0x08 && !typed.empty()) {
      typed.pop_back();
      pc::ConsoleWrite("\b \b");
    } else if (ch >= '0' && ch <= '9' && typed.size() < 3) {
      typed += ch;
      pc::ConsoleWrite(std::string_view(&ch, 1));
    }
  }
  pc::ConsoleWriteLine();
  int value = -1;
  std::from_chars(typed.data(), typed.data() + typed.size(), value);
  return value;
}

// The console dialogue of device 3: the outputs as a numbered list, 0 for none.
bool AskForOutput() {
  int count = pc::SoundOutputCount();
  // Keys typed in the menu are still queued; the answer must be typed after the question.
  while (pc::BiosKeyWaiting()) pc::BiosReadKey();
  pc::ConsoleWriteLine(" Sound output devices:");
  for (int i = 0; i < count; ++i)
    pc::ConsoleWriteLine("  " + std::to_string(i + 1) + " - " + pc::SoundOutputName(i));
  pc::ConsoleWriteLine("  0 - none");
  for (;;) {
    pc::ConsoleWrite(" Output device (0-" + std::to_string(count) + "): ");
    int choice = ReadTypedNumber();
    if (choice == 0) return false;
    if (choice >= 1 && choice <= count) {
      ThePlayer().output = pc::SoundOutput::Numbered;
      ThePlayer().output_index = choice - 1;
      return true;
    }
  }
}

void PlayerExitHandler() {
  StopOutput();
  FreeModule();
  DonePlayer();
}

}  // namespace

void StartupPlayer() {
  auto& p = ThePlayer();
  p = Player{};
  uint16_t largest;
  if (pc::DosAllocate(kPlayerMemoryParagraphs, p.player_segment, largest) != 0) {
    pc::SetVideoMode(pc::kTextMode);
    pc::ConsoleWriteLine(" Hey S3M-Player needs some DOSmem (programmers info: lower PAS-heap !) ");
    pc::EndProgram(1);
  }
  p.memory_reserved = true;
  MusicOrder = 0;
  MusicRow = 0;
  AddExitProc(&PlayerExitHandler);
}

bool LoadModule(const std::string& file_name) {
  auto& p = ThePlayer();
  FreeModule();
  std::vector<uint8_t> data;
  if (!ReadWholeFile(file_name, data)) return Fail(LoadError, player_error::kFileMissing);
  if (data.size() < 0x30 ||
      std::string_view(reinterpret_cast<const char*>(&data[0x2C]), 4) != "SCRM")
    return Fail(LoadError, player_error::kWrongFormat);
  if (int16_t reserved = ReserveModuleMemory(data); reserved != 0) {
    FreeModuleMemory();
    return Fail(LoadError, reserved);
  }
  try {
    std::ostringstream log;  // libopenmpt's own messages stay out of the console
    p.module = std::make_unique<openmpt::module_ext>(data, log);
  } catch (const std::exception&) {
    FreeModuleMemory();
    return Fail(LoadError, player_error::kFileCorrupt);
  }
  if (pc::InPort(0x60) == pc::kScanEsc) {  // Esc while loading stops it
    FreeModule();
    return Fail(LoadError, player_error::kLoadingStopped);
  }
  LoadError = 0;
  return true;
}

bool InitPlayer() {
  auto& p = ThePlayer();
  if (p.buffers_reserved) return true;
  uint16_t largest;
  if (pc::DosAllocate(kMixBufferParagraphs, p.buffers_segment, largest) != 0)
    return Fail(PlayerError, player_error::kNotEnoughMemory);
  p.buffers_reserved = true;
  PlayerError = 0;
  return true;
}

bool UseDevice(uint8_t device) {
  auto& p = ThePlayer();
  p.device_set = false;
  switch (device) {
    case 0:
      p.output = pc::SoundOutput::Silent;
      break;
    case 2: {
      // Detection: the system's default output must open.
      uint32_t rate = p.rate;
      bool stereo = true;
      if (!pc::OpenSoundOutput(pc::SoundOutput::Default, 0, rate, stereo)) return false;
      pc::StopSoundOutput();
      p.output = pc::SoundOutput::Default;
      break;
    }
    case 3:
      if (!AskForOutput()) return false;
      break;
    default:
      return false;
  }
  p.device_set = true;
  return true;
}

void SetMixRate(uint16_t& rate, uint8_t stereo) {
  auto& p = ThePlayer();
  uint32_t r = std::max<uint32_t>(rate, 4000);
  uint32_t max = p.output == pc::SoundOutput::Silent
                     ? 45454
                     : pc::SoundOutputMaxRate(p.output, p.output_index);
  if (max > 0) r = std::min(r, max);
  rate = uint16_t(std::min<uint32_t>(r, 0xFFFF));
  p.rate = rate;
  p.channels = stereo ? 2 : 1;
}

void SetSongEnd(uint8_t mode) {
  // Mode 0, the only one used: the song ends after the last order entry naming a pattern,
  // which is how the module plays by itself.
  (void)mode;
}

void SetStartPosition(uint16_t order, uint8_t row) {
  ThePlayer().have_start = true;
  ThePlayer().start_order = order;
  ThePlayer().start_row = row;
}

bool StartPlaying(uint8_t& stereo, uint8_t& sixteen_bit, uint8_t half_rate) {
  auto& p = ThePlayer();
  (void)sixteen_bit;  // the card takes 16 bits, so the flag stands as asked
  (void)half_rate;
  if (!p.device_set) return Fail(PlayerError, player_error::kNoDevice);
  if (!p.module) return Fail(PlayerError, player_error::kNoModule);
  uint32_t rate = p.rate;
  bool want_stereo = stereo != 0 && p.channels == 2;
  if (!pc::OpenSoundOutput(p.output, p.output_index, rate, want_stereo))
    return Fail(PlayerError, player_error::kNoDevice);
  p.rate = rate;
  p.channels = want_stereo ? 2 : 1;
  if (!want_stereo) stereo = 0;

  p.module->set_repeat_count(LoopSong ? -1 : 0);
  p.silent = p.output == pc::SoundOutput::Silent;
  SilenceChannels(p.silent);
  if (p.have_start) p.module->ctl_set_boolean("seek.sync_samples", true);
  p.module->set_position_order_row(p.have_start ? p.start_order : 0,
                                   p.have_start ? p.start_row : 0);
  p.fifo_frames = kLookaheadSeconds * p.rate;
  p.fifo.assign(p.fifo_frames * p.channels, 0.0f);
  p.chunk.assign(kChunkFrames * 2, 0.0f);
  p.rendered = p.written = p.next_tick = 0;
  p.song_ended = p.ends_next = false;
  p.row_first = p.row_count = 0;
  PushRowStart(0, uint16_t(p.module->get_current_order()), uint8_t(p.module->get_current_row()));
  MusicOrder = p.have_start ? p.start_order : 0;
  MusicRow = p.have_start ? p.start_row : 0;
  p.playing = true;
  pc::StartSoundOutput(&SoundInterrupt);
  PlayerError = 0;
  return true;
}

void StopOutput() {
  auto& p = ThePlayer();
  if (!p.playing) return;
  pc::StopSoundOutput();
  p.playing = false;
}

void FreeModule() {
  ThePlayer().module.reset();
  FreeModuleMemory();
}

void DonePlayer() {
  auto& p = ThePlayer();
  if (p.buffers_reserved) pc::DosFree(p.buffers_segment);
  if (p.memory_reserved) pc::DosFree(p.player_segment);
  p.buffers_reserved = p.memory_reserved = false;
  p.device_set = false;
  p.have_start = false;
}
