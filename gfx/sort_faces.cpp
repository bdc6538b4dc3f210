// Depth order of faces: a Hoare-partition quicksort of the keys that carries the indices.
#include <utility>

#include "gfx/rasterizer.h"

void SortFaces(int16_t* keys, int16_t* indices, int16_t lo, int16_t hi) {
  // An empty or single range is already sorted. An empty one (hi = lo - 1, a mesh with no
  // visible face) would otherwise send the scan below keys[lo].
  if (lo >= hi) return;
  int i = lo, j = hi;
  const int16_t pivot = keys[(lo + hi) / 2];
  do {
    while (keys[i] < pivot) ++i;
    while (keys[j] > pivot) --j;
    if (i <= j) {
      std::swap(keys[i], keys[j]);
      std::swap(indices[i], indices[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) SortFaces(keys, indices, lo, static_cast<int16_t>(j));
  if (i < hi) SortFaces(keys, indices, static_cast<int16_t>(i), hi);
}
