// CP866 texts written as UTF-8 literals in the source: Cp866("ПРИВЕТ") is turned into the DOS
// Cyrillic code page at compile time, so the scenes' texts stay readable in the code.
// Covers ASCII and the Cyrillic letters (Ё and ё included); anything else fails to compile.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A CP866 string of at most N - 1 bytes, usable as a std::string_view.
template <std::size_t N>
struct Cp866Text {
  std::array<char, N> bytes{};
  std::size_t length = 0;
  constexpr std::string_view view() const { return {bytes.data(), length}; }
  constexpr operator std::string_view() const { return view(); }
};

namespace cp866_detail {

// CP866 byte of a Unicode code point; a code point the texts cannot hold stops the compile.
consteval unsigned char FromCodePoint(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  if (c >= U'А' && c <= U'Я') return static_cast<unsigned char>(0x80 + (c - U'А'));
  if (c >= U'а' && c <= U'п') return static_cast<unsigned char>(0xA0 + (c - U'а'));
  if (c >= U'р' && c <= U'я') return static_cast<unsigned char>(0xE0 + (c - U'р'));
  if (c == U'Ё') return 0xF0;
  if (c == U'ё') return 0xF1;
  throw "character has no place in CP866 texts";
}

}  // namespace cp866_detail

// Converts a UTF-8 literal to CP866 at compile time.
template <std::size_t N>
consteval Cp866Text<N> Cp866(const char (&utf8)[N]) {
  Cp866Text<N> text;
  for (std::size_t i = 0; i + 1 < N;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    std::size_t size;
    if (lead < 0x80) {
      c = lead, size = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, size = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, size = 3;
    } else {
      throw "UTF-8 sequence outside the CP866 range";
    }
    if (i + size >= N) throw "truncated UTF-8 sequence";
    for (std::size_t k = 1; k < size; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw "malformed UTF-8 sequence";
      c = (c << 6) | (next & 0x3F);
    }
    text.bytes[text.length++] = static_cast<char>(cp866_detail::FromCodePoint(c));
    i += size;
  }
  return text;
}
