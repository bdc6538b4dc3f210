// Sharp scaling of the emulated screen, the rule the window and the video share: nearest-
// neighbour up to the smallest whole multiple of the picture at least as large as the output,
// then linear down to the output, so that every pixel row and column comes out equally thick.
// The window does the two steps on the graphics card where it has one; SharpScaler does them
// on the processor, as row copies wherever a pixel is only repeated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pc {

// The smallest whole factor that brings `size` to at least `target`, within `limit` pixels
// when `limit` is positive.
int WholeFactor(int size, int target, int limit = 0);

class SharpScaler {
 public:
  // Scales `src` (0x00RRGGBB, rows top down) to `dst_width` x `dst_height` into `dst`, whose
  // rows are `dst_stride` bytes apart. The tables are kept while the sizes stay the same.
  void Scale(const uint32_t* src, int src_width, int src_height, uint8_t* dst, int dst_width,
             int dst_height, std::ptrdiff_t dst_stride);
  // The same into a picture that still holds the last one scaled at these sizes: only the
  // output rows made from source rows marked in `changed` (one flag per source row) are
  // written. Returns the band of output rows written, [first, end); empty when none was.
  std::pair<int, int> ScaleChanged(const uint32_t* src, int src_width, int src_height,
                                   const std::vector<uint8_t>& changed, uint8_t* dst,
                                   int dst_width, int dst_height, std::ptrdiff_t dst_stride);

  // For one axis: output position i blends source pixels first[i] and second[i] (the same one
  // or the next), the second with weight weight[i] / 256 (0: a plain copy). Public for scalers
  // of other pixel forms (the video's YUV).
  struct Axis {
    std::vector<int> first, second;
    std::vector<uint16_t> weight;
    int factor = 1;      // output size / source size, when that is whole
    bool whole = false;  // the output is a whole multiple: copies only
  };
  static Axis MakeAxis(int src, int dst);

 private:
  void PrepareAxes(int src_width, int src_height, int dst_width, int dst_height);
  // Writes output row y.
  void ScaleRow(const uint32_t* src, int y, uint8_t* out);
  // Source row `y` scaled across, from a cache of the last two rows.
  const uint32_t* Across(const uint32_t* src, int y);

  int src_width_ = 0, src_height_ = 0, dst_width_ = 0, dst_height_ = 0;
  Axis x_, y_;
  std::array<std::vector<uint32_t>, 2> rows_;  // two source rows scaled across
  std::array<int, 2> row_of_{-1, -1};          // which source row each holds
};

}  // namespace pc
