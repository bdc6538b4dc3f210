// Builds the text mode's 8x16 font from Linux console fonts (PSF1 or PSF2, gzip'd or plain,
// with a Unicode table): each CP437 code takes the glyph its Unicode character has in the first
// of the given fonts that holds one; a code no font holds stays blank and is reported.
//
//   psf_font OUTPUT.cpp FONT.psf.gz [FONT.psf.gz ...]
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "tools/generators/byte_array.h"

namespace {

using Glyph = std::array<uint8_t, 16>;

struct Font {
  std::string path;
  std::map<char32_t, Glyph> by_unicode;
};

std::vector<uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as they are, too
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  int count;
  while ((count = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + count);
  const bool failed = count < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot read " + path);
  return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 character of a PSF2 table at `at`; false at a malformed byte.
bool NextUtf8(const std::vector<uint8_t>& d, std::size_t& at, char32_t& c) {
  const uint8_t lead = d[at++];
  int more = lead < 0x80         ? 0
             : (lead >> 5) == 6  ? 1
             : (lead >> 4) == 14 ? 2
             : (lead >> 3) == 30 ? 3
                                 : -1;
  if (more < 0) return false;
  c = more == 0 ? lead : lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (at >= d.size() || (d[at] & 0xC0) != 0x80) return false;
    c = c << 6 | (d[at++] & 0x3F);
  }
  return true;
}

Font LoadFont(const std::string& path) {
  const std::vector<uint8_t> d = ReadGzip(path);
  Font font{path, {}};
  std::size_t glyphs = 0, glyph_bytes = 0, bitmaps = 0, table = 0;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2];
    glyphs = (mode & 1) ? 512 : 256;
    glyph_bytes = d[3];
    bitmaps = 4;
    if (!(mode & 2)) throw std::runtime_error(path + ": no Unicode table");
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    psf2 = true;
    bitmaps = Le32(d, 8);
    if (!(Le32(d, 12) & 1)) throw std::runtime_error(path + ": no Unicode table");
    glyphs = Le32(d, 16);
    glyph_bytes = Le32(d, 20);
    if (Le32(d, 28) != 8) throw std::runtime_error(path + ": glyphs are not 8 pixels wide");
  } else {
    throw std::runtime_error(path + ": not a PSF font");
  }
  if (glyph_bytes != 16) throw std::runtime_error(path + ": glyphs are not 16 rows high");
  table = bitmaps + glyphs * glyph_bytes;
  if (table > d.size()) throw std::runtime_error(path + ": truncated");

  std::size_t at = table;
  for (std::size_t g = 0; g < glyphs && at < d.size(); ++g) {
    Glyph glyph;
    for (int row = 0; row < 16; ++row) glyph[row] = d[bitmaps + g * 16 + row];
    bool in_sequence = false;  // characters after the sequence mark are combining sequences
    while (at < d.size()) {
      char32_t c;
      if (psf2) {
        if (d[at] == 0xFF) { ++at; break; }
        if (d[at] == 0xFE) { ++at; in_sequence = true; continue; }
        if (!NextUtf8(d, at, c)) throw std::runtime_error(path + ": bad Unicode table");
      } else {
        if (at + 1 >= d.size()) { at = d.size(); break; }
        c = d[at] | d[at + 1] << 8;
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) { in_sequence = true; continue; }
      }
      if (!in_sequence) font.by_unicode.emplace(c, glyph);
    }
  }
  return font;
}

// Stand-ins where no font holds the character itself: the pointers of 10h and 11h.
char32_t Alternate(char32_t c) {
  switch (c) {
    case 0x25BA: return 0x25B6;
    case 0x25C4: return 0x25C0;
    default: return 0;
  }
}

bool IsBlock(int code) { return code == 0xDB || code == 0xDC || code == 0xDF; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: psf_font OUTPUT.cpp FONT.psf.gz [FONT.psf.gz ...]\n");
    return 2;
  }
  try {
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) fonts.push_back(LoadFont(argv[i]));

    std::array<Glyph, 256> table{};
    std::string missing, borrowed;
    char note[64];
    for (int code = 1; code < 256; ++code) {  // code 0 is blank on the PC too
      if (IsBlock(code)) continue;
      const char32_t c = Cp437ToUnicode(static_cast<uint8_t>(code));
      bool found = false;
      for (std::size_t f = 0; f < fonts.size() && !found; ++f) {
        auto it = fonts[f].by_unicode.find(c);
        if (it == fonts[f].by_unicode.end()) it = fonts[f].by_unicode.find(Alternate(c));
        if (it == fonts[f].by_unicode.end()) continue;
        table[code] = it->second;
        found = true;
        if (f > 0) {
          std::snprintf(note, sizeof note, " %02Xh (U+%04X) from %s;", code,
                        static_cast<unsigned>(c),
                        fonts[f].path.substr(fonts[f].path.find_last_of('/') + 1).c_str());
          borrowed += note;
        }
      }
      if (!found) {
        std::snprintf(note, sizeof note, " %02Xh (U+%04X)", code, static_cast<unsigned>(c));
        missing += note;
      }
    }
    // The menu's block letters are built from the half and full blocks: they must meet exactly,
    // so these three are drawn here rather than taken from a font.
    for (int row = 0; row < 16; ++row) {
      table[0xDB][row] = 0xFF;
      table[0xDC][row] = row >= 8 ? 0xFF : 0x00;
      table[0xDF][row] = row < 8 ? 0xFF : 0x00;
    }
    if (!missing.empty())
      std::fprintf(stderr, "psf_font: no glyph, left blank:%s\n", missing.c_str());

    std::ofstream out(argv[1]);
    out << "// Generated by tools/psf_font from";
    for (const Font& font : fonts) out << ' ' << font.path.substr(font.path.find_last_of('/') + 1);
    out << ". Do not edit.\n";
    if (!borrowed.empty()) out << "// Taken from a later font:" << borrowed << "\n";
    if (!missing.empty()) out << "// No glyph, left blank:" << missing << "\n";
    out << "#include \"picture/text_font.h\"\n\nconst uint8_t kTextFont[256][16] = {\n";
    for (int code = 0; code < 256; ++code) {
      WriteByteRows(out, table[code].data(), 16, 16, "    {", [code](std::size_t) {
        char end[24];
        std::snprintf(end, sizeof end, "},  // %02Xh\n", code);
        return std::string(end);
      });
    }
    out << "};\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "psf_font: %s\n", e.what());
    return 1;
  }
  return 0;
}
