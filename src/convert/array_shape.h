// The shape of nested JSON arrays, measured: the outermost array runs along a wave's first
// dimension, the arrays inside it along the second, and so on, so the largest element count
// at each level is the size a wave needs along that dimension to take every leaf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "json/json.h"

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

}  // namespace zep
