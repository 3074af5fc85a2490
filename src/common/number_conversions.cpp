/*
 * Turns doubles into booleans and integers by testing first and casting last, since a C++ cast of
 * an out-of-range double is undefined.
 */
#include "common/number_conversions.h"

#include <cmath>
#include <string>

#include "abi/orvan_exception.h"

namespace zep {
namespace {

void RefuseNonFinite(double value, std::string_view message) {
  if (!std::isfinite(value)) throw OrvanException(host_error::kNotFinite, std::string(message));
}

[[noreturn]] void RefuseRange(std::string_view message) {
  throw OrvanException(host_error::kOutOfRange, std::string(message));
}

}  // namespace

bool FlagValueToBool(double value, std::string_view message) {
  RefuseNonFinite(value, message);
  return std::fabs(value) > 1e-8;
}

int32_t NumberToInt32(double value, std::string_view message) {
  // Must come before the range test: comparisons with NaN are false, so NaN would pass it.
  RefuseNonFinite(value, message);
  if (value > 2147483647.0 || value < -2147483648.0) RefuseRange(message);
  return static_cast<int32_t>(value);
}

uint64_t NumberToUInt64(double value, std::string_view message) {
  RefuseNonFinite(value, message);
  // A double holds 2^64 exactly, whereas 2^64 - 1 would round up to it; hence the test with >=.
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (value < 0.0) {
    // -0.5 and below are refused; -0.0 compares equal to zero and passes.
    RefuseRange(message);
  }
  if (value >= kTwoTo64) RefuseRange(message);
  return static_cast<uint64_t>(value);
}

}  // namespace zep
