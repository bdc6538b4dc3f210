// Sine and cosine over the extended reals, computed by our own routine in integer arithmetic,
// so that every machine and C library gives the same bits: the exact value rounded to
// nearest (the argument reduced exactly by the bits of 2/pi, the series carried to about 125
// bits). NaN stays NaN, infinity gives the real indefinite.
#pragma once

#include "runtime/extended.h"

Extended Sin(Extended x);
Extended Cos(Extended x);
