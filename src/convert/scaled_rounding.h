// A fast way to round a value to a number of significant decimal digits that gives the very
// same double as rounding its exact binary value and reading the digits back (what "{:.{}e}"
// and strtod give). It scales the value by a power of ten in double-double arithmetic and
// gives up wherever that arithmetic's error could change the result.
#pragma once

namespace zep {

// Sets `rounded` to the exact value of `value` rounded to precision + 1 significant digits
// and read back as the nearest double. Returns false, leaving `rounded` alone, where this
// cannot vouch for the result: precisions above 14, non-finite and subnormal values, values
// within the error bound of a rounding tie, and results that are not normal doubles or lie
// within the error bound of a tie between two doubles. The caller then takes the exact way.
// (A result flag rather than an optional: returning one costs a stall on every call.)
bool RoundScaled(double value, int precision, double& rounded);
// The same on the float's exact value; the result is the double nearest to the rounded
// decimal, which the caller narrows to a float.
bool RoundScaled(float value, int precision, double& rounded);

}  // namespace zep
