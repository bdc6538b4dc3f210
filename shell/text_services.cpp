#include "shell/text_services.h"

#include <cstdint>

#include "pc/pc.h"

bool DetectWindows() {
  // Asked in this order; the first host that answers settles it.
  if (pc::Multiplex(0x1687) == 0) return true;             // DPMI host installed
  if ((pc::Multiplex(0x1600) & 0xFF) == 1) return true;    // Windows enhanced mode
  if (pc::Multiplex(0x160A) == 0) return true;             // Windows version query answered
  if (pc::Multiplex(0x4680) == 0) return true;             // Windows real or standard mode
  return false;
}

// Bit 5 of the start line switches the cursor off.
void HideCursor() { pc::SetCursorShape(0x26, 7); }

void ShowCursor() { pc::SetCursorShape(5, 6); }

void WaitRetraceEnd() { pc::WaitVerticalRetraceEnd(); }

void WaitScanline() { pc::WaitHorizontalBlank(); }
