/*
 * Holds the shared switch, initially 0, so frames await the retrace.
 */
#include "runtime/skip_retrace.h"

uint8_t SkipRetrace = 0;
