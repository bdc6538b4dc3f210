// The scene heap. Storage holds one buffer's worth beyond the limit, so that every 16-bit
// offset from a block near the top still lands inside it.
#include "runtime/heap.h"

#include <vector>

#include "runtime/exit_procs.h"

HeapPosition HeapMark = 0;

namespace {
HeapPosition top = 0;
uint8_t* Storage() {
  static std::vector<uint8_t>* storage = new std::vector<uint8_t>(kHeapLimit + 65536);
  return storage->data();
}
}  // namespace

void* HeapAlloc(std::size_t size) {
  std::size_t rounded = (size + 7) & ~std::size_t(7);
  if (rounded > kHeapLimit - top) RunTimeError(203, "heap overflow");
  void* block = Storage() + top;
  top += rounded;
  return block;
}

HeapPosition HeapTop() { return top; }

void HeapRelease(HeapPosition position) {
  if (position < top) top = position;
}

std::size_t HeapFree() { return kHeapLimit - top; }
