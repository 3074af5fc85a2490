#include "waves/numeric_wave_view.h"

#include <cstring>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "waves/element_types.h"
#include "waves/stored_elements.h"
#include "waves/typed_elements.h"
#include "waves/wave_queries.h"
#include "waves/wave_record.h"

namespace zep {

NumericWaveView::NumericWaveView(WaveHandle wave) : wave_(wave) {
  const WaveDimensions dimensions = GetWaveDimensions(wave);
  dimensionCount_ = dimensions.count;
  sizes_ = dimensions.sizes;
  type_ = WaveTypeOf(wave);
  if (wave_record::HasKnownLayout(wave)) data_ = wave_record::DataField(wave);
  pointCount_ = dimensionCount_ > 0 ? 1 : 0;
  for (int32_t d = 0; d < dimensionCount_ && d < kMaxWaveDimensions; ++d) pointCount_ *= sizes_[d];
}

int32_t NumericWaveView::PointOf(const ElementIndex& index, int64_t& point) const {
  return stored::OffsetOf(
      std::span<const int64_t, kMaxWaveDimensions>(sizes_.data(), kMaxWaveDimensions), index,
      point);
}

ElementIndex NumericWaveView::IndexOf(int64_t point) const {
  ElementIndex index{};
  for (int32_t d = 0; d < dimensionCount_ && d < kMaxWaveDimensions; ++d) {
    index[d] = point % sizes_[d];
    point /= sizes_[d];
  }
  return index;
}

int32_t NumericWaveView::GetPoint(int64_t point, double pair[2]) const {
  if (!InPlace()) {
    if (point < 0 || point >= pointCount_) return host_error::kIndexOutOfRange;
    return GetNumericElement(wave_, IndexOf(point), pair);
  }
  const int32_t kindCode = stored::NumericAccessCode(type_);
  if (kindCode != 0) return kindCode;
  if (point < 0 || point >= pointCount_) return host_error::kIndexOutOfRange;
  return stored::ReadPoint(data_, type_, point, pair);
}

int32_t NumericWaveView::SetPoint(int64_t point, const double pair[2]) const {
  if (!InPlace()) {
    if (point < 0 || point >= pointCount_) return host_error::kIndexOutOfRange;
    return SetNumericElement(wave_, IndexOf(point), pair);
  }
  const int32_t kindCode = stored::NumericAccessCode(type_);
  if (kindCode != 0) return kindCode;
  if (point < 0 || point >= pointCount_) return host_error::kIndexOutOfRange;
  return stored::WritePoint(data_, type_, point, pair);
}

template <NumericElement T>
T NumericWaveView::ReadInPlace(int32_t code, int64_t point) const {
  if constexpr (typed::kIs64BitInteger<T>) {
    // The typed test admits only real 64-bit waves, so the point is the element.
    if (code != 0) Raise(code, "{}", typed::ReadFailure<T>());
    T value;
    std::memcpy(&value, data_ + point * static_cast<int64_t>(sizeof(T)), sizeof value);
    return value;
  } else {
    double pair[2] = {0.0, 0.0};
    if (code == 0) code = stored::NumericAccessCode(type_);
    if (code == 0) code = stored::ReadPoint(data_, type_, point, pair);
    if (code != 0) Raise(code, "{}", typed::ReadFailure<T>());
    return typed::FromReal<T>(pair[0]);
  }
}

template <NumericElement T>
void NumericWaveView::WriteInPlace(int32_t code, int64_t point, T value) const {
  if constexpr (typed::kIs64BitInteger<T>) {
    if (code != 0) Raise(code, "{}", typed::WriteFailure<T>());
    std::memcpy(data_ + point * static_cast<int64_t>(sizeof(T)), &value, sizeof value);
  } else {
    const double pair[2] = {static_cast<double>(value), 0.0};
    if (code == 0) code = stored::NumericAccessCode(type_);
    if (code == 0) code = stored::WritePoint(data_, type_, point, pair);
    if (code != 0) Raise(code, "{}", typed::WriteFailure<T>());
  }
}

template <NumericElement T>
T NumericWaveView::Get(const ElementIndex& index) const {
  if (!HoldsElementsOf<T>(type_)) typed::RefuseReaderType();
  if (!InPlace()) return typed::ReadElement<T>(wave_, index);
  int64_t point = 0;
  const int32_t code = PointOf(index, point);
  return ReadInPlace<T>(code, point);
}

template <NumericElement T>
void NumericWaveView::Set(const ElementIndex& index, T value) const {
  if (!HoldsElementsOf<T>(type_)) typed::RefuseWriterType();
  if (!InPlace()) return typed::WriteElement<T>(wave_, index, value);
  int64_t point = 0;
  const int32_t code = PointOf(index, point);
  WriteInPlace<T>(code, point, value);
}

template <NumericElement T>
T NumericWaveView::GetAt(int64_t point) const {
  if (!HoldsElementsOf<T>(type_)) typed::RefuseReaderType();
  const bool inside = point >= 0 && point < pointCount_;
  if (!InPlace() && inside) return typed::ReadElement<T>(wave_, IndexOf(point));
  return ReadInPlace<T>(inside ? 0 : host_error::kIndexOutOfRange, point);
}

template <NumericElement T>
void NumericWaveView::SetAt(int64_t point, T value) const {
  if (!HoldsElementsOf<T>(type_)) typed::RefuseWriterType();
  const bool inside = point >= 0 && point < pointCount_;
  if (!InPlace() && inside) return typed::WriteElement<T>(wave_, IndexOf(point), value);
  WriteInPlace<T>(inside ? 0 : host_error::kIndexOutOfRange, point, value);
}

template <NumericElement T>
char* NumericWaveView::ExactElementsInPlace() const {
  return type_ == kWaveTypeOf<T> ? data_ : nullptr;
}

#define ZEP_INSTANTIATE_VIEW_ACCESS(T)                                 \
  template T NumericWaveView::Get<T>(const ElementIndex&) const;       \
  template void NumericWaveView::Set<T>(const ElementIndex&, T) const; \
  template T NumericWaveView::GetAt<T>(int64_t) const;                 \
  template void NumericWaveView::SetAt<T>(int64_t, T) const;           \
  template char* NumericWaveView::ExactElementsInPlace<T>() const

ZEP_INSTANTIATE_VIEW_ACCESS(float);
ZEP_INSTANTIATE_VIEW_ACCESS(double);
ZEP_INSTANTIATE_VIEW_ACCESS(int8_t);
ZEP_INSTANTIATE_VIEW_ACCESS(uint8_t);
ZEP_INSTANTIATE_VIEW_ACCESS(int16_t);
ZEP_INSTANTIATE_VIEW_ACCESS(uint16_t);
ZEP_INSTANTIATE_VIEW_ACCESS(int32_t);
ZEP_INSTANTIATE_VIEW_ACCESS(uint32_t);
ZEP_INSTANTIATE_VIEW_ACCESS(int64_t);
ZEP_INSTANTIATE_VIEW_ACCESS(uint64_t);

#undef ZEP_INSTANTIATE_VIEW_ACCESS

}  // namespace zep
