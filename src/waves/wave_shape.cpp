#include "waves/wave_shape.h"

#include <algorithm>

#include "abi/orvan_exception.h"

namespace zep {

WaveShape::WaveShape(int32_t dimensionCount, const DimensionSizes& sizes)
    : dimensionCount_(dimensionCount),
      inUse_(std::clamp(dimensionCount, 0, kMaxWaveDimensions)),
      sizes_(sizes) {
  int64_t stride = 1;
  for (int32_t d = 0; d < inUse_; ++d) {
    strides_[d] = stride;
    stride *= sizes_[d];
  }
  pointCount_ = inUse_ > 0 ? stride : 0;
}

int32_t WaveShape::PointOf(const ElementIndex& index, int64_t& point) const {
  const int64_t found = PointOfFirst(inUse_, index);
  if (found < 0) return host_error::kIndexOutOfRange;
  point = found;
  return 0;
}

int64_t WaveShape::PointOfFirst(int32_t levels, const ElementIndex& index) const {
  int64_t point = 0;
  for (int32_t d = 0; d < std::min(levels, inUse_); ++d) {
    const int64_t at = index[d];
    if (at < 0 || at >= sizes_[d]) return -1;
    point += at * strides_[d];
  }
  return point;
}

ElementIndex WaveShape::IndexOf(int64_t point) const {
  ElementIndex index{};
  for (int32_t d = 0; d < inUse_; ++d) {
    index[d] = point % sizes_[d];
    point /= sizes_[d];
  }
  return index;
}

}  // namespace zep
