// The DOS text console over the emulated text memory, mirrored line by line to the backend.
#include "pc/console.h"

#include <cstring>
#include <string>

#include "pc/cp437.h"
#include "pc/machine_state.h"

namespace pc {

// Bytes written here take two paths: PutChar stores each printable one with TextAttr in text
// memory at the cursor, and also gathers it in pending. A line feed converts pending to UTF-8 and
// hands it to the backend as one line. Moving the cursor through ConsoleGotoXY or clearing the
// screen discards pending, so the backend misses text that the screen showed.
uint8_t TextAttr = 0x07;

namespace {

std::string pending;  // CP437 text of the line not yet completed

// Three bytes at most, so it covers code points up to U+FFFF: U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

void CompleteLine() {
  std::string utf8;
  for (char ch : pending) {
    uint8_t b = uint8_t(ch);
    // The bell passes through; every other byte is shown as its CP437 glyph.
    if (b == 0x07) utf8 += '\a';
    else AppendUtf8(utf8, Cp437ToUnicode(b));
  }
  pending.clear();
  detail::State().backend->ConsoleLine(utf8);
}

void ScrollUp() {
  uint8_t* text = TextMemory();
  // Source and destination overlap, which memcpy would not allow; a row is 160 bytes, two per
  // cell.
  std::memmove(text, text + 160, 160 * 24);
  for (int i = 160 * 24; i < 4000; i += 2) {
    text[i] = ' ';
    text[i + 1] = TextAttr;
  }
}

// Keeps the column; returning to column 0 takes a separate '\r'.
void LineFeed() {
  int row = CursorRow() + 1;
  if (row >= kTextRows) {
    ScrollUp();
    row = kTextRows - 1;
  }
  SetCursorPosition(CursorColumn(), row);
}

void PutChar(uint8_t ch) {
  switch (ch) {
    case '\r':
      SetCursorPosition(0, CursorRow());
      return;
    case '\n':
      LineFeed();
      CompleteLine();
      return;
    case 0x07:
      pending += char(ch);
      return;
    case 0x08:
      // The cell on screen keeps its character; only the mirrored line loses one.
      if (!pending.empty()) pending.pop_back();
      if (CursorColumn() > 0) SetCursorPosition(CursorColumn() - 1, CursorRow());
      return;
    default:
      break;
  }
  pending += char(ch);
  uint8_t* cell = TextMemory() + (CursorRow() * kTextColumns + CursorColumn()) * 2;
  cell[0] = ch;
  cell[1] = TextAttr;
  if (CursorColumn() + 1 < kTextColumns) {
    SetCursorPosition(CursorColumn() + 1, CursorRow());
  } else {
    // Wrapping leaves pending alone, so a long line reaches the backend unbroken.
    SetCursorPosition(0, CursorRow());
    LineFeed();
  }
}

}  // namespace

void ConsoleWrite(std::string_view cp437) {
  for (char ch : cp437) PutChar(uint8_t(ch));
}

void ConsoleWriteLine(std::string_view cp437) {
  ConsoleWrite(cp437);
  PutChar('\r');
  PutChar('\n');
}

void ConsoleGotoXY(int column, int row) {
  pending.clear();
  SetCursorPosition(column - 1, row - 1);
}

void ConsoleClearScreen() {
  pending.clear();
  uint8_t* text = TextMemory();
  for (int i = 0; i < 4000; i += 2) {
    text[i] = ' ';
    text[i + 1] = TextAttr;
  }
  SetCursorPosition(0, 0);
}

void ConsoleFlush() {
  // Without this test an empty pending would send a blank line.
  if (!pending.empty()) CompleteLine();
}

void ConsoleDropPending() { pending.clear(); }

void ConsoleReset() {
  pending.clear();
  TextAttr = 0x07;
}

}  // namespace pc
