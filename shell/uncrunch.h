// The TheDraw "crunched" text picture: character and attribute bytes with run and colour codes,
// unpacked into 80-column text memory. The menu picture is kept in this form.
#pragma once

#include <cstddef>
#include <cstdint>

// Unpacks `length` crunched bytes (codes and counts included) into text memory at `destination`.
void Uncrunch(const uint8_t* source, uint8_t* destination, std::size_t length);
// Unpacks MenuScreen into the text screen (segment B800h).
void DrawMenuScreen();
