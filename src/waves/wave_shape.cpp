/*
 * Turns a point number back into indices, the inverse of WaveShape::PointOf.
 */
#include "waves/wave_shape.h"

namespace zep {

ElementIndex WaveShape::IndexOf(int64_t point) const {
  ElementIndex index{};
  for (int32_t d = 0; d < inUse_; ++d) {
    // With sizes 3 and 2, point 4 gives index (1, 1).
    index[d] = point % sizes_[d];
    point /= sizes_[d];
  }
  return index;
}

}  // namespace zep
