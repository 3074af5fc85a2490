/*
 * Answers typed element reads and writes on one wave from the type, shape and data address the
 * constructor looks up once. The public accessors first refuse a wave whose type does not suit T,
 * then either go through the host's element access, when there is no data address, or turn the
 * index into a point and finish in ReadInPlace or WriteInPlace. Those two also raise the codes for
 * bad indexes and points.
 */
#include "waves/numeric_wave_view.h"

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
  sizes_ = dimensions.sizes;
  shape_ = WaveShape(dimensions.count, sizes_.data());
  type_ = WaveTypeOf(wave);
  // Otherwise data_ stays null, which is what InPlace() tests to send accesses to the host.
  if (wave_record::HasKnownLayout(wave)) data_ = wave_record::DataField(wave);
}

// `code` is the outcome of the caller's index check; a non-zero one raises before data_ or `point`
// is used, so data_ may be null then.
template <NumericElement T>
T NumericWaveView::ReadInPlace(int32_t code, int64_t point) const {
  // A double would round large 64-bit values: 9007199254740993 (2^53 + 1) would come back as
  // 9007199254740992.
  if constexpr (!kTravelsAsDouble<T>) {
    // The typed test admits only real waves of exactly T, so the point is the element.
    if (code != 0) typed::RefuseRead<T>(code);
    return ElementsInPlace<T>(data_).Load(point);
  } else {
    double pair[2] = {0.0, 0.0};
    // Each step runs only while code is 0, so the earliest failure is the one reported.
    if (code == 0) code = stored::NumericAccessCode(type_);
    if (code == 0) code = stored::ReadPoint(data_, type_, point, pair);
    if (code != 0) typed::RefuseRead<T>(code);
    // An int8_t read of an unsigned 8-bit element 200 gets 200.0 and returns -56, the same bits.
    // The imaginary part of a complex point is dropped.
    return typed::FromReal<T>(pair[0]);
  }
}

template <NumericElement T>
void NumericWaveView::WriteInPlace(int32_t code, int64_t point, T value) const {
  if constexpr (!kTravelsAsDouble<T>) {
    if (code != 0) typed::RefuseWrite<T>(code);
    ElementsInPlace<T>(data_).Store(point, value);
  } else {
    // On a complex wave the 0.0 overwrites the point's imaginary part.
    const double pair[2] = {static_cast<double>(value), 0.0};
    if (code == 0) code = stored::NumericAccessCode(type_);
    if (code == 0) code = stored::WritePoint(data_, type_, point, pair);
    if (code != 0) typed::RefuseWrite<T>(code);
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
  const bool inside = point >= 0 && point < PointCount();
  // A point outside skips the host path, since IndexOf needs a valid point, and is refused below.
  if (!InPlace() && inside) return typed::ReadElement<T>(wave_, IndexOf(point));
  return ReadInPlace<T>(inside ? 0 : host_error::kIndexOutOfRange, point);
}

template <NumericElement T>
void NumericWaveView::SetAt(int64_t point, T value) const {
  if (!HoldsElementsOf<T>(type_)) typed::RefuseWriterType();
  const bool inside = point >= 0 && point < PointCount();
  if (!InPlace() && inside) return typed::WriteElement<T>(wave_, IndexOf(point), value);
  WriteInPlace<T>(inside ? 0 : host_error::kIndexOutOfRange, point, value);
}

template <NumericElement T>
void NumericWaveView::SetEveryPoint(T value) const {
  if (const ElementsInPlace<T> elements = ExactElementsInPlace<T>()) {
    for (int64_t p = 0; p < PointCount(); ++p) elements.Store(p, value);
    return;
  }
  // Reached for complex waves, waves of other signedness and unknown layouts; SetAt checks the
  // type at each point, so a wave without points refuses nothing.
  for (int64_t p = 0; p < PointCount(); ++p) SetAt<T>(p, value);
}

#define ZEP_INSTANTIATE_VIEW_ACCESS(code, T, name)                     \
  template T NumericWaveView::Get<T>(const ElementIndex&) const;       \
  template void NumericWaveView::Set<T>(const ElementIndex&, T) const; \
  template T NumericWaveView::GetAt<T>(int64_t) const;                 \
  template void NumericWaveView::SetAt<T>(int64_t, T) const;           \
  template void NumericWaveView::SetEveryPoint<T>(T) const;
// The template bodies are visible only here, so other sources link against these instantiations,
// one set per table row.
ZEP_ELEMENT_TYPES(ZEP_INSTANTIATE_VIEW_ACCESS)
#undef ZEP_INSTANTIATE_VIEW_ACCESS

}  // namespace zep
