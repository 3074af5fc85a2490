// Nested JSON arrays as wave contents: the outermost array runs along the first dimension,
// the arrays inside it along the second, and so on. FillWaveFromArray writes the leaves at
// the positions of their array indices; array_shape.h measures the shape a wave needs.
#pragma once

#include <cstddef>

#include "convert/json_to_element.h"
#include "json/json.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_types.h"

namespace zep {

// Writes the leaves of `value` (an array at level 0) into the wave of `view`: the leaf
// reached by the indices i0 ... ik lands at (i0, ..., ik, 0, ...). Shorter arrays, and values
// standing where siblings hold arrays, leave elements unwritten. Numeric leaves go through
// JsonToWaveElement (a warning and a substitute instead of a failure); a text wave takes
// strings, a null as the empty string, and anything else raises 10012. An array at level
// MAX_DIMENSIONS raises 10011. A failure stops the walk; what was written stays written, and
// so do the warnings gathered until then. With `warnings` null (quiet) none is composed.
//
// Numeric waves are written in place whenever the wave record allows it, with no host
// request. A text wave is written with one host request for the whole wave, which replaces
// every element: the ones the arrays do not reach become empty, as if the wave had been
// cleared first. A wave of any other type raises 10011.
void FillWaveFromArray(const Json& value, const NumericWaveView& view, std::size_t level,
                       ElementIndex& index, ConversionWarnings* warnings);

}  // namespace zep
