// Numbers of a JSON text, read the way the library reads them: the same grammar, the same
// kind for every value and the same double for every decimal. Internal to the front end.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <fast_float/fast_float.h>

namespace zep::json_text {

struct ScannedNumber {
  enum class Kind { kSigned, kUnsigned, kFloat } kind = Kind::kUnsigned;
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;
  double floatValue = 0;
};

inline constexpr uint64_t kMaxExactInteger = uint64_t{1} << 53;
inline constexpr int64_t kMaxExactPower = 22;
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline const char* SkipDigits(const char* p, const char* end) {
  while (p != end && IsDigit(*p)) ++p;
  return p;
}

// Reads the number that starts at `p` (a '-' or a digit). Returns the first byte after it,
// or nullptr when the form is broken ("-", "1.", "1e") or no double holds the value: the
// library refuses both. A leading zero ends the number, as it ends the library's number
// token; whatever follows is then the caller's to refuse.
inline const char* ScanNumber(const char* p, const char* end, ScannedNumber& out) {
  const char* const start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end || !IsDigit(*p)) return nullptr;
  const char* const digits = p;
  uint64_t magnitude = 0;
  bool fits = true;  // false once the integer needs more than 64 bits
  if (*p == '0') {
    ++p;
  } else {
    for (; p != end && IsDigit(*p); ++p) {
      const auto digit = static_cast<uint64_t>(*p - '0');
      if (p - digits < 19) {
        magnitude = magnitude * 10 + digit;  // 19 digits always fit
      } else if (fits) {
        fits = !__builtin_mul_overflow(magnitude, 10, &magnitude) &&
               !__builtin_add_overflow(magnitude, digit, &magnitude);
      }
    }
  }
  // The significant digits as one integer and a power of ten, as long as the digits stay
  // below 2^53: then the double is exact arithmetic on two exact doubles (see below).
  uint64_t mantissa = magnitude;
  bool smallMantissa = fits && magnitude <= kMaxExactInteger;
  int64_t exponent = 0;
  bool integral = true;
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !IsDigit(*p)) return nullptr;
    for (; p != end && IsDigit(*p); ++p) {
      if (smallMantissa) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        smallMantissa = mantissa <= kMaxExactInteger;
        --exponent;
      }
    }
    integral = false;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponentNegative = false;
    if (p != end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    if (p == end || !IsDigit(*p)) return nullptr;
    const char* const exponentDigits = p;
    int64_t written = 0;
    for (; p != end && IsDigit(*p); ++p) {
      if (p - exponentDigits < 6) written = written * 10 + (*p - '0');
    }
    if (p - exponentDigits >= 6) smallMantissa = false;  // far outside the exact range
    exponent += exponentNegative ? -written : written;
    integral = false;
  }

  // Integers that fit 64 bits keep their kind; the others become doubles, as in the library.
  constexpr uint64_t kMostNegative = uint64_t{1} << 63;
  if (integral && fits) {
    if (!negative) {
      out.kind = ScannedNumber::Kind::kUnsigned;
      out.unsignedValue = magnitude;
      return p;
    }
    if (magnitude <= kMostNegative) {
      out.kind = ScannedNumber::Kind::kSigned;
      out.signedValue = magnitude == kMostNegative ? std::numeric_limits<int64_t>::min()
                                                   : -static_cast<int64_t>(magnitude);
      return p;
    }
  }
  // Clinger's fast path: a mantissa below 2^53 and a power of ten up to 10^22 are both exact
  // doubles, so one multiplication or division rounds correctly, as the library's strtod.
  if (smallMantissa && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    const double value = static_cast<double>(mantissa);
    const double scaled =
        exponent < 0 ? value / kExactPowersOfTen[-exponent] : value * kExactPowersOfTen[exponent];
    out.kind = ScannedNumber::Kind::kFloat;
    out.floatValue = negative ? -scaled : scaled;
    return p;
  }
  const auto parsed = fast_float::from_chars(start, p, out.floatValue);
  if (parsed.ptr != p || !std::isfinite(out.floatValue)) return nullptr;
  out.kind = ScannedNumber::Kind::kFloat;
  return p;
}

}  // namespace zep::json_text
