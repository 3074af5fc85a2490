// Nested JSON arrays as wave contents: the outermost array runs along the first dimension,
// the arrays inside it along the second, and so on. MaxArraySize measures the bounding
// shape; FillWaveFromArray writes the leaves at the positions of their array indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_elements.h"
#include "waves/wave_types.h"

namespace zep {

// Entry d is the largest element count of any array at nesting level d (level 0: the
// array itself). A zero can only be the last entry.
using ArraySizeList = std::vector<uint64_t>;

// Extends `sizes` with the maxima of `value` and everything inside it, taking `value` to
// lie at `level`. A value that is not an array records nothing. Raises nothing. The walk
// keeps its own stack, so the deepest document takes no more of the caller's stack than a
// flat one.
void MaxArraySize(const Json& value, std::size_t level, ArraySizeList& sizes);

// The bounding shape of `value` (MaxArraySize from level 0) and where its leaves, the values
// that are not arrays, lie: how many inside the deepest arrays, and whether there are none
// elsewhere. Leaves inside the deepest arrays have an index at every level, so when there are
// only those and as many as a wave of that shape has points, a fill writes every point.
struct ArrayShape {
  ArraySizeList sizes;
  uint64_t deepestLeaves = 0;
  bool leavesOnlyInDeepest = true;
};
ArrayShape MeasureArray(const Json& value);

// The warnings of a fill, each one line for the message area, in the order of the leaves.
using ConversionWarnings = std::vector<std::string>;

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

// `value` as an element of T. Values that T cannot take are not failures: the result is 0
// (integers) or NaN (floats), and unless `warnings` is null a warning naming the position
// index[0..3] is added to it.
template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, ConversionWarnings* warnings);

}  // namespace zep
