// The per-type rules of the typed element accessors, shared by the free accessors and
// NumericWaveView so that both refuse and convert alike. Internal to the wave access code.
#pragma once

#include <cstdint>
#include <type_traits>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "waves/stored_elements.h"
#include "waves/wave_elements.h"

namespace zep::typed {

[[noreturn]] inline void RefuseWriterType() {
  Raise(ERR_INVALID_TYPE,
        "ZEP Bug: Unsupported wave type or wave type and input type are not the same.");
}
[[noreturn]] inline void RefuseReaderType() {
  Raise(ERR_INVALID_TYPE,
        "ZEP Bug: Unsupported wave type or wave type and template type are not the same.");
}

// A failed transfer of an element. The types that travel as doubles share the numeric
// access and its wording; the others have requests of their own and name their type.
template <NumericElement T>
[[noreturn]] void RefuseWrite(int32_t code) {
  if constexpr (kTravelsAsDouble<T>) {
    Raise(code, "Error writing values to numeric wave");
  } else {
    Raise(code, "Error writing values to {} wave", kElementName<T>);
  }
}
template <NumericElement T>
[[noreturn]] void RefuseRead(int32_t code) {
  if constexpr (kTravelsAsDouble<T>) {
    Raise(code, "Error reading values from numeric wave");
  } else {
    Raise(code, "Error reading values from {} wave", kElementName<T>);
  }
}

// The real part read through the numeric access, as T: floats exactly, integers through a
// 64-bit truncation keeping T's low bits (a signed reader on an unsigned wave sees the
// same bits).
template <NumericElement T>
T FromReal(double real) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(real);
  } else {
    return static_cast<T>(stored::TruncateToInt64(real));
  }
}

// The host's element requests of a type that does not travel as a double; a new type of that
// kind needs its requests here.
template <NumericElement T>
constexpr HostRequest Int64Request(bool write) {
  if constexpr (std::is_same_v<T, int64_t>) {
    return write ? HostRequest::SetInt64Element : HostRequest::GetInt64Element;
  } else {
    static_assert(std::is_same_v<T, uint64_t>, "an element type without element requests");
    return write ? HostRequest::SetUInt64Element : HostRequest::GetUInt64Element;
  }
}

template <NumericElement T>
T RequestInt64(WaveHandle wave, const ElementIndex& index) {
  T value = 0;
  const auto code =
      static_cast<int32_t>(bridge::CallHost(Int64Request<T>(false), wave, index.data(), &value));
  if (code != 0) RefuseRead<T>(code);
  return value;
}
template <NumericElement T>
void RequestSetInt64(WaveHandle wave, const ElementIndex& index, T value) {
  const auto code =
      static_cast<int32_t>(bridge::CallHost(Int64Request<T>(true), wave, index.data(), &value));
  if (code != 0) RefuseWrite<T>(code);
}

// One element through the host's access: the numeric access for the types up to 32 bits and
// the floats (in place on the known layout), the element requests for the 64-bit integers.
// The caller has checked the wave's type.
template <NumericElement T>
T ReadElement(WaveHandle wave, const ElementIndex& index) {
  if constexpr (!kTravelsAsDouble<T>) {
    return RequestInt64<T>(wave, index);
  } else {
    double pair[2] = {0.0, 0.0};
    const int32_t code = GetNumericElement(wave, index, pair);
    if (code != 0) RefuseRead<T>(code);
    return FromReal<T>(pair[0]);
  }
}
template <NumericElement T>
void WriteElement(WaveHandle wave, const ElementIndex& index, T value) {
  if constexpr (!kTravelsAsDouble<T>) {
    RequestSetInt64<T>(wave, index, value);
  } else {
    const double pair[2] = {static_cast<double>(value), 0.0};
    const int32_t code = SetNumericElement(wave, index, pair);
    if (code != 0) RefuseWrite<T>(code);
  }
}

}  // namespace zep::typed
