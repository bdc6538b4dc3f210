// STAND-IN until the menu's text services land.
#include "shell/text_services.h"

#include "machine/pc.h"

bool DetectWindows() { return false; }
void HideCursor() { pc::SetCursorShape(0x26, 7); }
void ShowCursor() { pc::SetCursorShape(5, 6); }
void WaitRetraceEnd() { pc::WaitVerticalRetraceEnd(); }
void WaitScanline() { pc::WaitHorizontalBlank(); }
