// Number rules shared by every operation that moves numbers between the host and JSON:
// rounding to a chosen significance, the text form of non-finite values, and reading one
// JSON value as an element of a numeric wave type. All are pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/json.h"

namespace zep {

// The significance that leaves values untouched (no /S given).
inline constexpr int32_t NoSignificance = -1;

// Codes that JsonToNumber raises, without a message, for values it will not narrow; the
// JSON-to-wave fill turns them into a warning and a substitute value. Not host codes.
inline constexpr int32_t SignedToUnsignedRefusal = 1;
inline constexpr int32_t FloatToIntegerRefusal = 2;

// Keeps significance + 1 significant decimal digits (at most 16): the value is written in
// exponent form with that many digits and read back. NoSignificance returns the value bit
// for bit; a significance below -1 raises 10004. A result that does not read back as a
// finite number (a finite value rounding up past the largest double) raises 10012.
double ApplySignificance(double value, int32_t significance);
// The same on the float's exact value; the rounded decimal is narrowed to the nearest float.
float ApplySignificance(float value, int32_t significance);

// "NaN" for NaN, "-Inf" for a value below zero, "Inf" otherwise. Callers pass only
// non-finite values; finite ones are stored as numbers.
std::string_view NonFiniteToText(double value);

// Reads one JSON value as T, one of int8_t ... uint64_t, float and double:
// null gives 0 (integers) or NaN (floats); booleans give 1 or 0; strings are read as
// numbers for float targets only; integers are narrowed to T's width (two's complement);
// a floating-point value into an integer target raises FloatToIntegerRefusal, a signed
// integer into an unsigned target SignedToUnsignedRefusal; other kinds raise 10012.
template <typename T>
T JsonToNumber(const Json& value);

}  // namespace zep
