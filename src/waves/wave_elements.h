// Reading and writing single wave elements at an element-index vector. Numeric access on a
// record with the known layout works in place, without a host request; everything else
// is a host request.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "abi/host_abi.h"
#include "waves/element_types.h"
#include "waves/wave_types.h"

namespace zep {

// Fast path only: the element number of `index` in the wave's record, or 414 when an index
// of a dimension in use lies outside it.
int32_t ElementOffsetOf(WaveHandle wave, const ElementIndex& index, int64_t& offset);

// A point as a pair of doubles (real, imaginary); for a real wave only the real part is
// read or written. Returns 0, 412 (text wave), 414 (index outside), 1252 (wave kind
// without numbers), 190 (other unknown type) or the host's code.
// Writing converts per the stored type: float32 rounds to nearest; signed 8/16/32-bit keep
// the low bits of a 32-bit truncation, unsigned 8/16/32-bit those of a 64-bit truncation;
// 64-bit integers truncate, unsigned ones keeping values from 2^63 up exactly.
int32_t GetNumericElement(WaveHandle wave, const ElementIndex& index, double pair[2]);
int32_t SetNumericElement(WaveHandle wave, const ElementIndex& index, const double pair[2]);

// Typed element access. Checks, in order: a null wave raises 2; a wave that fails
// HoldsElementsOf (element_types.h) raises 10011 ("ZEP Bug: Unsupported wave type or wave type and
// input type are not the same." / "... template type ..."); a failed transfer raises its code with
// "Error writing values to numeric wave" / "Error reading values from numeric wave" (INT64 / UINT64
// wave for the 64-bit types, which always travel as host requests). Writers pass the value as the
// real part; readers return the real part.
template <NumericElement T>
T GetWaveElement(WaveHandle wave, const ElementIndex& index);
template <NumericElement T>
void SetWaveElement(WaveHandle wave, const ElementIndex& index, T value);

// Text elements. Reading returns all bytes of the element (zero bytes included); a null
// wave raises 2, a wave that is not text 10011 "ZEP Bug: Wave is not a text wave.", a
// refused read the host's code with "Error reading value from text wave".
std::string GetTextElement(WaveHandle wave, const ElementIndex& index);
// The read alone, for a wave already known to be a non-null text wave: a walk over every
// element need not ask the wave's type once per element.
std::string ReadTextElement(WaveHandle wave, const ElementIndex& index);
// Writing stores the bytes before the first zero byte; a null wave raises 2, a wave that
// is not text 10011 "Wave is not a text wave.", a refused write the host's code with
// "Error writing values to text wave".
void SetTextElement(WaveHandle wave, const ElementIndex& index, std::string_view text);

// The text accessors under the typed names.
template <std::same_as<std::string> T>
std::string GetWaveElement(WaveHandle wave, const ElementIndex& index) {
  return GetTextElement(wave, index);
}
inline void SetWaveElement(WaveHandle wave, const ElementIndex& index, std::string_view text) {
  SetTextElement(wave, index, text);
}

}  // namespace zep
