// The scene heap: a 220,000-byte arena with mark and release. Running out of it is run-time
// error 203, which ends the program after the exit handlers have restored timer and sound.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kHeapLimit = 220000;

using HeapPosition = std::size_t;
extern HeapPosition HeapMark;

// Takes `size` bytes (rounded up to 8); every 16-bit offset from the block stays in storage.
void* HeapAlloc(std::size_t size);
HeapPosition HeapTop();
// Releases everything allocated after `position`; HeapRelease(0) releases all.
void HeapRelease(HeapPosition position);
std::size_t HeapFree();
