// The shape of a wave as one value: its dimensions in use, their sizes, and the arithmetic of
// points. A point is the number of an element in the wave's storage, where the first
// dimension varies fastest: the element at (i0, i1, i2, i3) is point
// i0 + n0 * (i1 + n1 * (i2 + n2 * i3)). Everything that turns indices into points asks here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "abi/orvan_exception.h"
#include "waves/wave_types.h"

namespace zep {

class WaveShape {
 public:
  using Sizes4 = std::array<int64_t, kMaxWaveDimensions>;

  WaveShape() = default;
  // `dimensionCount` and the sizes from `sizes[0]` on, as the host reports them. At most
  // kMaxWaveDimensions dimensions are in use, and only their sizes are read; a count below
  // zero leaves none in use. Inline, with the point arithmetic below: a single element access
  // makes a shape of the record's sizes.
  WaveShape(int32_t dimensionCount, const int64_t* sizes)
      : dimensionCount_(dimensionCount), inUse_(std::clamp(dimensionCount, 0, kMaxWaveDimensions)) {
    int64_t stride = 1;
    for (int32_t d = 0; d < inUse_; ++d) {
      sizes_[d] = sizes[d];
      strides_[d] = stride;
      stride *= sizes[d];
    }
    pointCount_ = inUse_ > 0 ? stride : 0;
  }

  int32_t DimensionCount() const noexcept { return dimensionCount_; }
  // The dimensions that indices address: the count, kept within 0 and kMaxWaveDimensions.
  int32_t DimensionsInUse() const noexcept { return inUse_; }
  // The sizes of the dimensions in use; 0 past them.
  const Sizes4& Sizes() const noexcept { return sizes_; }
  // The product of the sizes in use; 0 for a wave without dimensions.
  int64_t PointCount() const noexcept { return pointCount_; }
  // The distance in points between neighbours along dimension `d`; 0 for a dimension past
  // those in use, whose index does not move the point.
  int64_t Stride(int32_t d) const noexcept { return strides_[d]; }

  // The point of an index vector: 0 and its number, or 414 when an index of a dimension in
  // use lies outside it. Entries past the dimensions in use are not looked at.
  int32_t PointOf(const ElementIndex& index, int64_t& point) const {
    const int64_t found = PointOfFirst(inUse_, index);
    if (found < 0) return host_error::kIndexOutOfRange;
    point = found;
    return 0;
  }
  // The point of the first `levels` entries of `index` with the others taken as 0, or -1 when
  // one of those entries lies outside its dimension.
  int64_t PointOfFirst(int32_t levels, const ElementIndex& index) const {
    int64_t point = 0;
    for (int32_t d = 0; d < std::min(levels, inUse_); ++d) {
      const int64_t at = index[d];
      if (at < 0 || at >= sizes_[d]) return -1;
      point += at * strides_[d];
    }
    return point;
  }
  // One dimension of a walk of nested positions: StepAlong(d).From(base, at) is the point of
  // the position with index `at` along dimension d inside the position of point `base`.
  struct DimensionStep {
    bool inUse = false;
    int64_t size = 0;
    int64_t stride = 0;
    // -1 when `base` is -1 or `at` lies outside a dimension in use; a dimension past those in
    // use does not move the point.
    int64_t From(int64_t base, int64_t at) const {
      if (base < 0 || (inUse && (at < 0 || at >= size))) return -1;
      return base + at * stride;
    }
  };
  // Any d from 0 up (inUse_ is never above kMaxWaveDimensions; the second test says so to
  // the compiler).
  DimensionStep StepAlong(int32_t d) const {
    if (d >= inUse_ || d >= kMaxWaveDimensions) return DimensionStep{};
    return DimensionStep{true, sizes_[d], strides_[d]};
  }
  // The index vector of a point number in [0, PointCount()).
  ElementIndex IndexOf(int64_t point) const;

 private:
  int32_t dimensionCount_ = 0;
  int32_t inUse_ = 0;
  Sizes4 sizes_{};
  Sizes4 strides_{};
  int64_t pointCount_ = 0;
};

}  // namespace zep
