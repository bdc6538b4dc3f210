// The programs' standard descriptors. A program started with one of 0, 1 or 2 closed would
// hand that number to the next file it opens (an X connection, a video file), and then write
// its console lines into it: each closed one is opened on /dev/null first.
#pragma once

namespace pc {

// Call first thing in main, before any library opens a file.
void OpenClosedStandardStreams();

#ifdef _WIN32
// True when standard output goes nowhere: a window program started without a console and
// without a pipe or file for it (a double click). What it prints must then be shown otherwise.
bool StandardOutputUnseen();
#endif

}  // namespace pc
