// A numeric wave resolved once for a run of element accesses: type, shape and, for a
// record of the known layout, the data address are looked up when the view is made, so
// that filling or reading n elements costs no host request per element. Elements are
// addressed by point number (first dimension fastest) or by element-index vector, with the
// conversions, checks and messages of the typed accessors. Where the record's layout is
// not the known one, every element access is a host request, as with the free accessors.
//
// The view is valid while the wave stays where it is, that is for the rest of the
// operation that made it.
#pragma once

#include <cstdint>

#include "abi/host_abi.h"
#include "waves/element_types.h"
#include "waves/elements_in_place.h"
#include "waves/wave_elements.h"
#include "waves/wave_shape.h"
#include "waves/wave_types.h"

namespace zep {

class NumericWaveView {
 public:
  // A null wave raises 2; a refused dimension query raises the host's code with
  // "Error retrieving wave dimension.".
  explicit NumericWaveView(WaveHandle wave);

  WaveHandle Wave() const noexcept { return wave_; }
  WaveTypeCode Type() const noexcept { return type_; }
  // True when elements are read and written in place (layout word 1).
  bool InPlace() const noexcept { return data_ != nullptr; }
  const WaveShape& Shape() const noexcept { return shape_; }
  int32_t DimensionCount() const noexcept { return shape_.DimensionCount(); }
  // All the entries of the host's answer, also those past the dimensions in use.
  const DimensionSizes& Sizes() const noexcept { return sizes_; }
  // The product of the sizes in use; 0 for a wave without points.
  int64_t PointCount() const noexcept { return shape_.PointCount(); }

  // The point of an index vector: 0 and its number, or 414 when an index of a dimension in
  // use lies outside it.
  int32_t PointOf(const ElementIndex& index, int64_t& point) const {
    return shape_.PointOf(index, point);
  }
  // The index vector of a point number in [0, PointCount()).
  ElementIndex IndexOf(int64_t point) const { return shape_.IndexOf(point); }

  // The typed accessors (same refusals and messages). The 64-bit integer types are read and
  // written exactly in place too; only without the known layout are they host requests.
  template <NumericElement T>
  T Get(const ElementIndex& index) const;
  template <NumericElement T>
  void Set(const ElementIndex& index, T value) const;
  template <NumericElement T>
  T GetAt(int64_t point) const;
  template <NumericElement T>
  void SetAt(int64_t point, T value) const;
  // SetAt(p, value) for every point p, in place without a check per point where the wave's
  // type is exactly T's and the record of the known layout.
  template <NumericElement T>
  void SetEveryPoint(T value) const;

  // The points in place, for bulk access to a real wave whose type is exactly T's (an int8_t
  // view of a signed 8-bit wave, not of an unsigned or complex one) on the known layout;
  // empty otherwise. Storing a T there is what Set<T> and SetAt<T> do, without their
  // per-element checks.
  template <NumericElement T>
  ElementsInPlace<T> ExactElementsInPlace() const {
    return type_ == kWaveTypeOf<T> ? ElementsInPlace<T>(data_) : ElementsInPlace<T>();
  }

 private:
  template <NumericElement T>
  T ReadInPlace(int32_t code, int64_t point) const;
  template <NumericElement T>
  void WriteInPlace(int32_t code, int64_t point, T value) const;
  WaveHandle wave_;
  WaveTypeCode type_ = 0;
  char* data_ = nullptr;
  DimensionSizes sizes_{};
  WaveShape shape_;
};

}  // namespace zep
