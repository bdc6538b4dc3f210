/*
 * Formats bytes as rows of comma-separated hex entries on a stream, with the caller's text around
 * each row.
 */
#include "tools/generators/byte_array.h"

#include <algorithm>
#include <cstdio>

void WriteByteRows(std::ostream& out, const uint8_t* bytes, std::size_t count, std::size_t per_row,
                   std::string_view row_start,
                   const std::function<std::string(std::size_t row)>& row_end) {
  // per_row must not be zero, or first never advances. A count of zero writes nothing.
  for (std::size_t first = 0, row = 0; first < count; first += per_row, ++row) {
    out << row_start;
    for (std::size_t i = first; i < std::min(count, first + per_row); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, i == first ? "0x%02X" : ", 0x%02X", bytes[i]);
      out << hex;
    }
    out << row_end(row);
  }
}
