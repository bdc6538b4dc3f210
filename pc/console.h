// The DOS text console: writes CP437 text at the cursor into text memory, scrolling at the
// bottom, in the current attribute. Every line completed with a line end is also handed to the
// backend (standard output, the capture log); text left without a line end is dropped when the
// cursor moves or the screen is cleared, and flushed at exit.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

extern uint8_t TextAttr;  // attribute of written text; 07h at start

void ConsoleWrite(std::string_view cp437);
void ConsoleWriteLine(std::string_view cp437 = {});
// Column and row are 1-based, as the console's own GotoXY.
void ConsoleGotoXY(int column, int row);
void ConsoleClearScreen();
// Hands any pending partial line to the backend (at program end).
void ConsoleFlush();
// Drops the pending partial line: it was never seen (the display could not be opened).
void ConsoleDropPending();
// Console state is reset when the machine powers on.
void ConsoleReset();

}  // namespace pc
