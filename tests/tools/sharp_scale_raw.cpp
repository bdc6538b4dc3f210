// The window's sharp scaler over raw pixels, for the browser test to compare the page's canvas
// with: reads SW x SH pixels of 4 bytes (any channel order: each byte is scaled alike) from
// IN, writes DW x DH of them to OUT.
//   sharp_scale_raw SW SH DW DH IN OUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/sharp_scale.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: sharp_scale_raw SW SH DW DH IN OUT\n");
    return 2;
  }
  const int sw = std::atoi(argv[1]), sh = std::atoi(argv[2]);
  const int dw = std::atoi(argv[3]), dh = std::atoi(argv[4]);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || sw > 4096 || sh > 4096 || dw > 8192 ||
      dh > 8192) {
    std::fprintf(stderr, "sharp_scale_raw: sizes out of range\n");
    return 2;
  }
  std::ifstream in(argv[5], std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  const std::size_t pixels = std::size_t(sw) * std::size_t(sh);
  if (bytes.size() != pixels * 4) {
    std::fprintf(stderr, "sharp_scale_raw: %s does not hold %dx%d pixels\n", argv[5], sw, sh);
    return 2;
  }
  std::vector<uint32_t> source(pixels);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(source.data()));
  std::vector<uint8_t> scaled(std::size_t(dw) * std::size_t(dh) * 4);
  pc::SharpScaler scaler;
  scaler.Scale(source.data(), sw, sh, scaled.data(), dw, dh, std::ptrdiff_t(dw) * 4);
  std::ofstream out(argv[6], std::ios::binary);
  out.write(reinterpret_cast<const char*>(scaled.data()), std::streamsize(scaled.size()));
  return out ? 0 : 1;
}
