// Turning a refresh's picture into pixels: mode 13h through the DAC as the beam met it, text mode
// through the font and the attribute palette.
#include "picture/compose.h"

#include <cstring>
#include <utility>

#include "picture/text_font.h"

namespace pc {
namespace {

// The default attribute controller palette of the text mode: colour c shows DAC entry kAttr[c].
constexpr uint8_t kAttributePalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

uint32_t ToRgb(const Rgb6& c) {
  return uint32_t(Expand6(c[0])) << 16 | uint32_t(Expand6(c[1])) << 8 | Expand6(c[2]);
}

// Steps the DAC down the screen: entry colours as the beam meets line after line.
class BeamDac {
 public:
  explicit BeamDac(const Picture& p) : p_(p), dac_(p.dac_at_start) {}
  // Applies the writes that take effect from `line` on; true when something changed.
  bool AdvanceTo(int line) {
    bool changed = false;
    while (next_ < p_.dac_writes.size() && p_.dac_writes[next_].line <= line) {
      dac_[p_.dac_writes[next_].index] = p_.dac_writes[next_].colour;
      ++next_;
      changed = true;
    }
    return changed;
  }
  const Dac& dac() const { return dac_; }

 private:
  const Picture& p_;
  Dac dac_;
  std::size_t next_ = 0;
};

// True when a DAC write lands on a shown row with a colour other than the one already there.
bool ColoursChangeOnScreen(const Picture& p) {
  Dac dac = p.dac_at_start;
  for (const DacWrite& w : p.dac_writes) {
    if (w.line > 2 * (kGraphicsHeight - 1)) break;  // below the last row's first line: not shown
    if (dac[w.index] != w.colour) return true;
    dac[w.index] = w.colour;
  }
  return false;
}

void ComposeGraphicsRgb(const Picture& p, uint32_t* out) {
  BeamDac beam(p);
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ToRgb(beam.dac()[i]);
  for (int y = 0; y < kGraphicsHeight; ++y) {
    // Mode 13h scans each row twice; the row shows the colours of its first display line.
    if (beam.AdvanceTo(2 * y))
      for (int i = 0; i < 256; ++i) lut[i] = ToRgb(beam.dac()[i]);
    const uint8_t* row = p.graphics.data() + y * kGraphicsWidth;
    uint32_t* o = out + y * kGraphicsWidth;
    for (int x = 0; x < kGraphicsWidth; ++x) o[x] = lut[row[x]];
  }
}

// The BIOS scales the old 8-line cursor shapes to the 16-line cell.
void CursorLines(const Picture& p, int& first, int& last) {
  first = p.cursor_start & 0x1F;
  last = p.cursor_end & 0x1F;
  if (first < 8 && last < 8) {
    first = first * 2 + 1;
    last = last * 2 + 1;
  }
}

void ComposeText(const Picture& p, uint32_t* out) {
  BeamDac beam(p);
  bool cursor_visible = (p.cursor_start & 0x20) == 0 && p.cursor_phase_on;
  int cursor_first, cursor_last;
  CursorLines(p, cursor_first, cursor_last);
  for (int y = 0; y < kTextHeight; ++y) {
    beam.AdvanceTo(y);
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) colours[c] = ToRgb(beam.dac()[kAttributePalette[c]]);
    int row = y / 16, line = y % 16;
    uint32_t* o = out + y * kTextWidth;
    for (int column = 0; column < 80; ++column) {
      uint8_t ch = p.text[(row * 80 + column) * 2];
      uint8_t attr = p.text[(row * 80 + column) * 2 + 1];
      uint32_t fg = colours[attr & 15], bg = colours[(attr >> 4) & 7];
      uint8_t bits = kTextFont[ch][line];
      if ((attr & 0x80) && !p.blink_phase_on) bits = 0;
      if (cursor_visible && row == p.cursor_row && column == p.cursor_column &&
          line >= cursor_first && line <= cursor_last)
        bits = 0xFF;
      // The ninth column repeats the eighth for the line-drawing characters C0h..DFh.
      bool ninth = (ch >= 0xC0 && ch <= 0xDF) ? (bits & 1) : false;
      if (cursor_visible && bits == 0xFF && row == p.cursor_row && column == p.cursor_column)
        ninth = true;
      for (int b = 0; b < 8; ++b) o[b] = (bits & (0x80 >> b)) ? fg : bg;
      o[8] = ninth ? fg : bg;
      o += 9;
    }
  }
}

}  // namespace

void ComposedPicture::ToRgb(std::vector<uint32_t>& out) const {
  if (!indexed) {
    out = rgb;
    return;
  }
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = uint32_t(palette[i][0]) << 16 | uint32_t(palette[i][1]) << 8 | palette[i][2];
  out.resize(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) out[i] = lut[pixels[i]];
}

void ComposePicture(const Picture& picture, ComposedPicture& shown) {
  const bool graphics = picture.mode == 0x13;
  shown.width = graphics ? kGraphicsWidth : kTextWidth;
  shown.height = graphics ? kGraphicsHeight : kTextHeight;
  const std::size_t count = std::size_t(shown.width) * shown.height;
  shown.indexed = graphics && !ColoursChangeOnScreen(picture);
  if (shown.indexed) {
    // The colours as every row met them: the refresh's start with the writes that changed nothing.
    shown.pixels.assign(picture.graphics.begin(), picture.graphics.end());
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) shown.palette[i][c] = Expand6(picture.dac_at_start[i][c]);
    shown.rgb.clear();
    return;
  }
  shown.pixels.clear();
  shown.rgb.resize(count);
  if (graphics) ComposeGraphicsRgb(picture, shown.rgb.data());
  else ComposeText(picture, shown.rgb.data());
}

void ComposePicture(const Picture& picture, std::vector<uint32_t>& rgb, int& width, int& height) {
  ComposedPicture shown;
  ComposePicture(picture, shown);
  width = shown.width;
  height = shown.height;
  if (shown.indexed) shown.ToRgb(rgb);
  else rgb.swap(shown.rgb);
}

}  // namespace pc
