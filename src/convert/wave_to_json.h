// A host wave of one to four dimensions as nested JSON arrays: the outermost array runs
// along the first dimension, the arrays inside it along the second, and so on, so that
// the value reached by the indices i0, i1, ... is the element (i0, i1, ...).
#pragma once

#include <cstdint>

#include "abi/host_abi.h"
#include "json/json.h"
#include "waves/numeric_wave_view.h"

namespace zep {

// Fills the empty array `array` with the contents of the wave of `view`, whose type and
// shape the view holds (1 to 4 dimensions, every size above zero; complex waves are refused
// before).
//
// Elements by wave type: text as strings (the bytes unchanged); float32 and float64 as
// floating-point numbers after ApplySignificance in the wave's precision (float32 widened
// exactly), NaN and the infinities as "NaN", "Inf" and "-Inf"; signed integers of any
// width as signed-integer numbers, unsigned ones as unsigned-integer numbers. A wave of any
// other type gives the nesting with empty innermost arrays.
//
// Numeric elements are read in place when the wave record allows it, with no host request
// per element. A failed read raises the accessor's code and message, a rounding that does
// not read back 10012; `array` is then left partly filled, so callers build it aside.
void FillArrayFromWave(Json& array, const NumericWaveView& view, int32_t significance);

}  // namespace zep
