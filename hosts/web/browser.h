// What the web machine asks of the page beyond the screen and the sound: yielding to the
// browser while the program waits, the local time, and the page's text (console lines, the end).
#pragma once

#include <string_view>

extern "C" {
// Suspends the program (through Asyncify) and lets the browser run: for about `ms`
// milliseconds on a timer, or with `ms` 0 until the browser's queued work is done.
void glimt_yield(double ms);
}

namespace web {

// Seconds since local midnight.
double LocalTimeOfDay();
// A completed console line: the browser's console, and the page's record of it.
void PageConsoleLine(std::string_view utf8);
// Scene `scene` has started (0: none runs).
void PageScene(int scene);
// What the screen shows, for the page's hint: "menu", "dialogue", "text" or "show".
void PageState(const char* state);
// The program has ended with `code`: the page says so under the canvas.
void PageProgramEnded(int code);

}  // namespace web
