// Guarded conversions of host numbers. The host hands every numeric parameter over as a
// 64-bit float; these turn it into the integer or boolean an operation needs, refusing
// values that have no faithful counterpart.
#pragma once

#include <cstdint>
#include <string_view>

namespace zep {

// NaN or an infinity raises host error 863 with the message; otherwise |value| > 1e-8.
bool FlagValueToBool(double value, std::string_view message);

// NaN or infinity: 863. Outside [-2^31, 2^31 - 1], tested before truncation: 823.
// Otherwise truncated toward zero.
int32_t NumberToInt32(double value, std::string_view message);

// NaN or infinity: 863. Below zero or 2^64 and above: 823 (-0.0 gives 0).
// Otherwise truncated toward zero, exactly.
uint64_t NumberToUInt64(double value, std::string_view message);

}  // namespace zep
