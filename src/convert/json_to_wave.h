// Nested JSON arrays as wave contents: the outermost array runs along the first dimension,
// the arrays inside it along the second, and so on. MaxArraySize measures the bounding
// shape; FillWaveFromArray writes the leaves at the positions of their array indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/host_abi.h"
#include "json/json.h"
#include "waves/wave_elements.h"
#include "waves/wave_types.h"

namespace zep {

// Entry d is the largest element count of any array at nesting level d (level 0: the
// array itself). A zero can only be the last entry.
using ArraySizeList = std::vector<uint64_t>;

// Extends `sizes` with the maxima of `value` and everything inside it, taking `value` to
// lie at `level`. A value that is not an array records nothing. Raises nothing.
void MaxArraySize(const Json& value, std::size_t level, ArraySizeList& sizes);

// Writes the leaves of `value` (an array at level 0) into `wave`: the leaf reached by the
// indices i0 ... ik lands at (i0, ..., ik, 0, ...). Shorter arrays, and values standing
// where siblings hold arrays, leave elements unwritten. Numeric leaves go through
// JsonToWaveElement (a warning and a substitute instead of a failure); a text wave takes
// strings, a null as the empty string, and anything else raises 10012. An array at level
// MAX_DIMENSIONS raises 10011. A failure stops the walk; what was written stays written.
//
// Numeric waves are written in place whenever the wave record allows it. A text wave is
// written with one host request for the whole wave, which replaces every element: the ones
// the arrays do not reach become empty, as if the wave had been cleared first.
void FillWaveFromArray(bool quiet, const Json& value, WaveHandle wave, std::size_t level,
                       ElementIndex& index);

// `value` as an element of T. Values that T cannot take are not failures: the result is 0
// (integers) or NaN (floats), and unless `quiet` a warning naming the position
// index[0..3] is printed.
template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, bool quiet);

}  // namespace zep
