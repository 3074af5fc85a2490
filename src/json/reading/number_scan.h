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

// What the scan of one number has read so far, step by step as the grammar goes: the
// integer part, then a fraction, then an exponent.
struct NumberParts {
  bool negative = false;
  uint64_t magnitude = 0;  // the integer part, while `fits`
  bool fits = true;        // false once the integer needs more than 64 bits
  // The significant digits as one integer and a power of ten, as long as the digits stay
  // below 2^53: then the double is exact arithmetic on two exact doubles (see ConvertNumber).
  uint64_t mantissa = 0;
  bool smallMantissa = true;
  int64_t exponent = 0;
  bool integral = true;  // neither a fraction nor an exponent
};

// The optional minus and the integer part: "0", or a digit from 1 to 9 and more digits. A
// leading zero ends it, as it ends the library's number token. Null when no digit comes.
inline const char* ScanInteger(const char* p, const char* end, NumberParts& parts) {
  parts.negative = *p == '-';
  if (parts.negative) ++p;
  if (p == end || !IsDigit(*p)) return nullptr;
  const char* const digits = p;
  if (*p == '0') return p + 1;
  for (; p != end && IsDigit(*p); ++p) {
    const auto digit = static_cast<uint64_t>(*p - '0');
    if (p - digits < 19) {
      parts.magnitude = parts.magnitude * 10 + digit;  // 19 digits always fit
    } else if (parts.fits) {
      parts.fits = !__builtin_mul_overflow(parts.magnitude, 10, &parts.magnitude) &&
                   !__builtin_add_overflow(parts.magnitude, digit, &parts.magnitude);
    }
  }
  return p;
}

// A "." and at least one digit, when a "." comes. Null for a "." without a digit.
inline const char* ScanFraction(const char* p, const char* end, NumberParts& parts) {
  if (p == end || *p != '.') return p;
  ++p;
  if (p == end || !IsDigit(*p)) return nullptr;
  for (; p != end && IsDigit(*p); ++p) {
    if (parts.smallMantissa) {
      parts.mantissa = parts.mantissa * 10 + static_cast<uint64_t>(*p - '0');
      parts.smallMantissa = parts.mantissa <= kMaxExactInteger;
      --parts.exponent;
    }
  }
  parts.integral = false;
  return p;
}

// An "e" or "E", an optional sign and at least one digit, when an "e" comes. Null for an
// exponent without a digit.
inline const char* ScanExponent(const char* p, const char* end, NumberParts& parts) {
  if (p == end || (*p != 'e' && *p != 'E')) return p;
  ++p;
  bool exponentNegative = false;
  if (p != end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
  if (p == end || !IsDigit(*p)) return nullptr;
  const char* const exponentDigits = p;
  int64_t written = 0;
  for (; p != end && IsDigit(*p); ++p) {
    if (p - exponentDigits < 6) written = written * 10 + (*p - '0');
  }
  if (p - exponentDigits >= 6) parts.smallMantissa = false;  // far outside the exact range
  parts.exponent += exponentNegative ? -written : written;
  parts.integral = false;
  return p;
}

// The value of the number in [start, end): integers that fit 64 bits keep their kind; the
// others become doubles, as in the library. False when no double holds the value.
inline bool ConvertNumber(const char* start, const char* end, const NumberParts& parts,
                          ScannedNumber& out) {
  constexpr uint64_t kMostNegative = uint64_t{1} << 63;
  if (parts.integral && parts.fits) {
    if (!parts.negative) {
      out.kind = ScannedNumber::Kind::kUnsigned;
      out.unsignedValue = parts.magnitude;
      return true;
    }
    if (parts.magnitude <= kMostNegative) {
      out.kind = ScannedNumber::Kind::kSigned;
      out.signedValue = parts.magnitude == kMostNegative ? std::numeric_limits<int64_t>::min()
                                                         : -static_cast<int64_t>(parts.magnitude);
      return true;
    }
  }
  // Clinger's fast path: a mantissa below 2^53 and a power of ten up to 10^22 are both exact
  // doubles, so one multiplication or division rounds correctly, as the library's strtod.
  const int64_t exponent = parts.exponent;
  if (parts.smallMantissa && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    const double value = static_cast<double>(parts.mantissa);
    const double scaled =
        exponent < 0 ? value / kExactPowersOfTen[-exponent] : value * kExactPowersOfTen[exponent];
    out.kind = ScannedNumber::Kind::kFloat;
    out.floatValue = parts.negative ? -scaled : scaled;
    return true;
  }
  const auto parsed = fast_float::from_chars(start, end, out.floatValue);
  out.kind = ScannedNumber::Kind::kFloat;
  return parsed.ptr == end && std::isfinite(out.floatValue);
}

// Reads the number that starts at `p` (a '-' or a digit). Returns the first byte after it,
// or nullptr when the form is broken ("-", "1.", "1e") or no double holds the value: the
// library refuses both. A leading zero ends the number, as it ends the library's number
// token; whatever follows is then the caller's to refuse.
inline const char* ScanNumber(const char* p, const char* end, ScannedNumber& out) {
  const char* const start = p;
  NumberParts parts;
  p = ScanInteger(p, end, parts);
  if (p == nullptr) return nullptr;
  parts.mantissa = parts.magnitude;
  parts.smallMantissa = parts.fits && parts.magnitude <= kMaxExactInteger;
  p = ScanFraction(p, end, parts);
  if (p == nullptr) return nullptr;
  p = ScanExponent(p, end, parts);
  if (p == nullptr) return nullptr;
  return ConvertNumber(start, p, parts, out) ? p : nullptr;
}

}  // namespace zep::json_text
