#include "gfx/screen.h"

#include <cstring>

#include "pc/pc.h"
#include "runtime/heap.h"
#include "runtime/skip_retrace.h"

PaletteTable CurrentPalette{};
PaletteTable TargetPalette{};

VirtualScreen VideoMemory() { return pc::VideoMemory(); }

void AllocScreen(uint8_t*& pointer, VirtualScreen& screen) {
  // Each buffer owns 65536 bytes, so no 16-bit offset from its base can leave it.
  pointer = static_cast<uint8_t*>(HeapAlloc(kBufferStorage));
  screen = pointer;
  // Clears the 64000 visible bytes only; the last 1536 of the block keep what the heap returned.
  ClearScreen(screen);
}

void AllocTexture(TextureMap& texture) {
  texture = static_cast<uint8_t*>(HeapAlloc(kBufferStorage));
}

void ClearScreen(VirtualScreen buffer) { std::memset(buffer, 0, kScreenBytes); }

void FillScreen(uint8_t value, VirtualScreen buffer) { std::memset(buffer, value, kScreenBytes); }

void CopyScreen(const uint8_t* source, VirtualScreen destination) {
  // Only a destination equal to the video memory base counts as a frame copy.
  if (destination == pc::VideoMemory()) pc::NoteFrameCopy();
  std::memcpy(destination, source, kScreenBytes);
}

void AddScreen(const uint8_t* source, VirtualScreen destination) {
  for (int i = 0; i < kScreenBytes; i += 4) {
    uint32_t s, d;
    std::memcpy(&s, source + i, 4);
    std::memcpy(&d, destination + i, 4);
    // One 32-bit add: a byte's carry goes into its right-hand neighbour, the fourth's is lost.
    d += s;
    // For example, 200 + 100 leaves 44 here and adds 1 to the next pixel.
    std::memcpy(destination + i, &d, 4);
  }
}

void OverlayScreen(int16_t value, const uint8_t* source, VirtualScreen destination) {
  const auto add = static_cast<uint8_t>(value);
  for (int i = 0; i < kScreenBytes; ++i) {
    // Every pixel is stored, the old one again where the source is clear: a select that the
    // compiler turns into vector compares, where a branch per pixel mispredicted on the holes.
    const uint8_t s = source[i];
    destination[i] = s != 0 ? static_cast<uint8_t>(s + add) : destination[i];  // mod 256
  }
}

void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  // The index goes first; the DAC then takes three data writes as red, green, blue.
  pc::OutPort(0x3C8, index);
  pc::OutPort(0x3C9, red);
  pc::OutPort(0x3C9, green);
  pc::OutPort(0x3C9, blue);
}

void WaitRetrace() { pc::WaitVerticalRetrace(); }

// One level per call, so a component falling from 63 to 0 needs 63 calls.
void FadeStepDown() {
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c)
      if (CurrentPalette[i][c] > TargetPalette[i][c]) --CurrentPalette[i][c];
    SetDacColor(uint8_t(i), CurrentPalette[i][0], CurrentPalette[i][1], CurrentPalette[i][2]);
  }
}

// Components above their target stay put; only FadeStepDown lowers them.
void FadeStepUp() {
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c)
      if (CurrentPalette[i][c] < TargetPalette[i][c]) ++CurrentPalette[i][c];
    SetDacColor(uint8_t(i), CurrentPalette[i][0], CurrentPalette[i][1], CurrentPalette[i][2]);
  }
}

void PresentFrame(const uint8_t* frame) {
  if (SkipRetrace != 1) WaitRetrace();
  CopyScreen(frame, VideoMemory());
}
