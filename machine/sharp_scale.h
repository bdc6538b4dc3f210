// Sharp scaling of the emulated screen, the rule the window and the video share: nearest-
// neighbour up to the smallest whole multiple of the picture at least as large as the output,
// then linear down to the output, so that every pixel row and column comes out equally thick.
// The window does the two steps on the graphics card; SharpScaler does them on the processor.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // For one axis: output position i blends source pixels first[i] and second[i], the second
  // with weight weight[i] / 256. Public for scalers of other pixel forms (the video's YUV).
  struct Axis {
    std::vector<int> first, second;
    std::vector<uint16_t> weight;
  };
  static Axis MakeAxis(int src, int dst);

 private:

  int src_width_ = 0, src_height_ = 0, dst_width_ = 0, dst_height_ = 0;
  Axis x_, y_;
  std::vector<uint32_t> rows_;  // each source row scaled across, src_height rows of dst_width
};

}  // namespace pc
