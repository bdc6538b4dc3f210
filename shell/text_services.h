// Small text-mode services of the shell: the Windows / DPMI check, the two cursor shapes and
// the two raster waits the menu's band is timed with.
#pragma once

// True when a DPMI host or Windows answers the multiplex interrupt.
bool DetectWindows();
void HideCursor();
void ShowCursor();
// Returns when a vertical retrace has begun and ended again: the first display line starts.
void WaitRetraceEnd();
// Returns at the start of the next horizontal blanking.
void WaitScanline();
