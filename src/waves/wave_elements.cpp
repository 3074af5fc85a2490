/*
 * Reads and writes single wave elements. Numeric access looks at the record's layout word first:
 * with the known layout the type is checked, the index becomes a point through WaveShape and the
 * value is moved in place, otherwise the host is asked. The typed templates add the null and type
 * checks and leave the transfer to the typed helpers. Text elements travel through the host in a
 * temporary handle.
 */
#include "waves/wave_elements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "bridge/outputs.h"
#include "waves/element_types.h"
#include "waves/stored_elements.h"
#include "waves/typed_elements.h"
#include "waves/wave_queries.h"
#include "waves/wave_record.h"
#include "waves/wave_shape.h"

namespace zep {
namespace {

// The shape the record states: its sizes up to the first zero, as the dimension query reads
// them.
WaveShape RecordShape(WaveHandle wave) {
  // Size fields 3, 2, 0, 0 give two dimensions with strides 1 and 3. Nothing after the first zero
  // is read.
  WaveShape::Sizes4 sizes{};
  int32_t count = 0;
  while (count < kMaxWaveDimensions) {
    const int64_t size = wave_record::SizeField(wave, count);
    if (size == 0) break;
    sizes[count++] = size;
  }
  return WaveShape(count, sizes.data());
}

// Locates the point of `index` in a record of the known layout: 0 and the element number,
// or the code that refuses the access.
int32_t LocateInRecord(WaveHandle wave, const ElementIndex& index, int64_t& offset) {
  // The type is judged before the index, so a text wave answers 412 whatever the index. The offset
  // is written only when 0 is returned.
  const int32_t kindCode = stored::NumericAccessCode(wave_record::TypeField(wave));
  if (kindCode != 0) return kindCode;
  return ElementOffsetOf(wave, index, offset);
}

}  // namespace

// Does not test the layout word itself, so callers must have done so. In a 3 x 2 wave index (1, 1)
// gives 1 + 1 * 3 = 4.
int32_t ElementOffsetOf(WaveHandle wave, const ElementIndex& index, int64_t& offset) {
  return RecordShape(wave).PointOf(index, offset);
}

int32_t GetNumericElement(WaveHandle wave, const ElementIndex& index, double pair[2]) {
  // The test reads through the handle, so the wave must not be null here.
  if (!wave_record::HasKnownLayout(wave)) {
    return static_cast<int32_t>(
        bridge::CallHost(HostRequest::GetNumericElement, wave, index.data(), pair));
  }
  int64_t offset = 0;
  const int32_t code = LocateInRecord(wave, index, offset);
  if (code != 0) return code;
  // The data address is worked out anew from the handle on each call and is not kept.
  return stored::ReadPoint(wave_record::DataField(wave), wave_record::TypeField(wave), offset,
                           pair);
}

int32_t SetNumericElement(WaveHandle wave, const ElementIndex& index, const double pair[2]) {
  if (!wave_record::HasKnownLayout(wave)) {
    return static_cast<int32_t>(
        bridge::CallHost(HostRequest::SetNumericElement, wave, index.data(), pair));
  }
  int64_t offset = 0;
  const int32_t code = LocateInRecord(wave, index, offset);
  if (code != 0) return code;
  return stored::WritePoint(wave_record::DataField(wave), wave_record::TypeField(wave), offset,
                            pair);
}

template <NumericElement T>
T GetWaveElement(WaveHandle wave, const ElementIndex& index) {
  // Must precede WaveTypeOf, which reads through the handle.
  if (wave == nullptr) Raise(host_error::kNoWave);
  if (!HoldsElementsOf<T>(WaveTypeOf(wave))) typed::RefuseReaderType();
  return typed::ReadElement<T>(wave, index);
}

template <NumericElement T>
void SetWaveElement(WaveHandle wave, const ElementIndex& index, T value) {
  if (wave == nullptr) Raise(host_error::kNoWave);
  if (!HoldsElementsOf<T>(WaveTypeOf(wave))) typed::RefuseWriterType();
  typed::WriteElement<T>(wave, index, value);
}

std::string GetTextElement(WaveHandle wave, const ElementIndex& index) {
  if (wave == nullptr) Raise(host_error::kNoWave);
  if (WaveTypeOf(wave) != wave_type::kText) {
    Raise(ERR_INVALID_TYPE, "ZEP Bug: Wave is not a text wave.");
  }
  return ReadTextElement(wave, index);
}

std::string ReadTextElement(WaveHandle wave, const ElementIndex& index) {
  // Starts empty; the host puts the element's bytes into it.
  ScopedHandle text(bridge::HostNewHandle(0));
  if (!text) Raise(host_error::kNoMemory, "Error creating Orvan Handle.");
  const auto code = static_cast<int32_t>(
      bridge::CallHost(HostRequest::GetTextElement, wave, index.data(), text.Get()));
  if (code != 0) Raise(code, "Error reading value from text wave");
  return HandleToString(text.Get());
}

void SetTextElement(WaveHandle wave, const ElementIndex& index, std::string_view text) {
  if (wave == nullptr) Raise(host_error::kNoWave);
  // Needed before the request, since numeric waves are refused here with a message of their own.
  if (WaveTypeOf(wave) != wave_type::kText) Raise(ERR_INVALID_TYPE, "Wave is not a text wave.");
  if (text.size() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    Raise(host_error::kBadHandle);
  }
  // The element takes the text up to its first zero byte. Without a handle the host is
  // asked all the same and its answer is reported.
  ScopedHandle made(bridge::HostNewHandle(static_cast<int64_t>(text.size())));
  Handle toHost = nullptr;
  if (made) {
    // Without a zero byte find returns npos, the largest size_t, so the minimum is the full
    // length. For the four bytes "ab\0c" the handle is cut from 4 to 2.
    const size_t length = std::min(text.find('\0'), text.size());
    // If the resize fails, toHost stays null and the request below still goes out.
    if (bridge::HostSetHandleSize(made.Get(), static_cast<int64_t>(length)) == 0) {
      if (length != 0) std::memcpy(*made.Get(), text.data(), length);
      toHost = made.Get();
    }
  }
  const auto code = static_cast<int32_t>(
      bridge::CallHost(HostRequest::SetTextElement, wave, index.data(), toHost));
  if (code != 0) Raise(code, "Error writing values to text wave");
}

#define ZEP_INSTANTIATE_ELEMENT_ACCESS(code, T, name)            \
  template T GetWaveElement<T>(WaveHandle, const ElementIndex&); \
  template void SetWaveElement<T>(WaveHandle, const ElementIndex&, T);
// The template bodies live in this file, so other files can link only against the element types
// listed by ZEP_ELEMENT_TYPES. A new type has to be added to that list.
ZEP_ELEMENT_TYPES(ZEP_INSTANTIATE_ELEMENT_ACCESS)
#undef ZEP_INSTANTIATE_ELEMENT_ACCESS

}  // namespace zep
