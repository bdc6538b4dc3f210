// Frame buffers, palette and retrace: the off-screen frame, the texture buffer, whole-buffer
// operations, the DAC writes with the two fade steps, and the wait for vertical retrace.
// Drawing into buffers belongs to the other gfx modules; the timing of frames to the scenes.
#pragma once

#include <array>
#include <cstdint>

// A buffer handle: the base of 65536 bytes of storage, addressed with 16-bit offsets.
// A VirtualScreen uses the first 64000 bytes (320x200, offset y * 320 + x); a TextureMap all
// 65536 (256x256, offset v * 256 + u). Video memory has the VirtualScreen layout.
using VirtualScreen = uint8_t*;
using TextureMap = uint8_t*;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = 64000;
constexpr int kBufferStorage = 65536;

using PaletteTable = std::array<std::array<uint8_t, 3>, 256>;  // red, green, blue, 0..63
extern PaletteTable CurrentPalette;
extern PaletteTable TargetPalette;

// Video memory of mode 13h (segment A000h).
VirtualScreen VideoMemory();

// Takes a VirtualScreen from the scene heap and clears it.
void AllocScreen(uint8_t*& pointer, VirtualScreen& screen);
// Takes a TextureMap from the scene heap (not cleared).
void AllocTexture(TextureMap& texture);
void ClearScreen(VirtualScreen buffer);
void FillScreen(uint8_t value, VirtualScreen buffer);
void CopyScreen(const uint8_t* source, VirtualScreen destination);
// One 32-bit add per group of four pixels: a byte carry spills into the next pixel.
void AddScreen(const uint8_t* source, VirtualScreen destination);
// Where the source is nonzero, destination = source + value (mod 256).
void OverlayScreen(int16_t value, const uint8_t* source, VirtualScreen destination);
void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Returns at the start of the next vertical retrace.
void WaitRetrace();
void FadeStepDown();
void FadeStepUp();
// Frame presentation: wait for retrace unless SkipRetrace is 1, then copy to video memory.
void PresentFrame(const uint8_t* frame);
