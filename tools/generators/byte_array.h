// The generators' one way of writing bytes as C++ source: rows of "0xAB, 0xCD, ..." entries,
// each row framed as the table it belongs to wants it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

// Writes `count` bytes in rows of `per_row` entries (the last row may be shorter); each row is
// preceded by `row_start` and followed by what `row_end` gives for the row's index.
void WriteByteRows(std::ostream& out, const uint8_t* bytes, std::size_t count, std::size_t per_row,
                   std::string_view row_start,
                   const std::function<std::string(std::size_t row)>& row_end);
