#include "shell/memory_report.h"

#include <string>

#include "pc/console.h"
#include "pc/pc.h"

void WriteMemoryReport() {
  // Asking DOS for 0FFFFh paragraphs fails and answers with the largest block there is.
  uint16_t segment = 0, largest = 0;
  if (pc::DosAllocate(0xFFFF, segment, largest) == 0) {
    pc::DosFree(segment);
    largest = 0xFFFF;
  }
  uint32_t free_bytes = uint32_t(largest) * 16;
  pc::ConsoleWriteLine(" Free memory after loading : " + std::to_string(free_bytes));
  uint16_t pages = 0;
  if (!pc::EmsFreePages(pages)) pages = 0;
  pc::ConsoleWriteLine(" Free EMS after loading : " + std::to_string(uint32_t(pages) * 16) + " KB");
}
