/*
 * Walks one cursor through the text, stopping at the first mismatch.
 */
#include "programs/glimt-capture/size_text.h"

#include <cctype>
#include <cstdlib>

bool ReadWidthHeight(const std::string& text, long& width, long& height) {
  const char* p = text.c_str();
  auto side = [&p](long& value) {
    // strtol would also accept leading blanks or a sign; "+5x9" fails here.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    p = end;
    return true;
  };
  return side(width) && *p++ == 'x' && side(height) && *p == '\0';
}
