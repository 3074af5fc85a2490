#include "convert/scaled_rounding.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace zep {
namespace {

// A number as an unevaluated sum hi + lo with |lo| <= ulp(hi) / 2: about 106 bits.
struct DoubleDouble {
  double hi = 0;
  double lo = 0;
};

DoubleDouble Normalised(double big, double small) {
  const double hi = big + small;
  return {hi, small - (hi - big)};
}

// a * b exactly, as hi + lo (Dekker's product on Veltkamp's halves). It uses only rounded
// additions and products, so it is exact on every platform, with or without a fused
// multiply-add instruction, as long as nothing overflows or sinks into the subnormal range
// (every operand here is a mantissa of modest size) and the compiler does not fuse the
// split's product into its subtraction: the build's ISO mode keeps contraction off, and the
// significance equivalence tests would show a broken split.
DoubleDouble ExactProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const auto halves = [](double x) {
    const double t = kSplitter * x;
    const double high = t - (t - x);
    return DoubleDouble{high, x - high};
  };
  const DoubleDouble x = halves(a);
  const DoubleDouble y = halves(b);
  const double product = a * b;
  const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {product, error};
}

// The product, with a relative error below 2^-104 (2^-103 for two double-doubles).
DoubleDouble Times(const DoubleDouble& a, double b) {
  const DoubleDouble p = ExactProduct(a.hi, b);
  return Normalised(p.hi, p.lo + a.lo * b);
}

DoubleDouble Times(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble p = ExactProduct(a.hi, b.hi);
  return Normalised(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr uint64_t kFractionBits = (uint64_t{1} << 52) - 1;
constexpr int kExponentBias = 1023;

// 2^exponent, for exponents of normal doubles.
double PowerOfTwo(int exponent) {
  return std::bit_cast<double>(static_cast<uint64_t>(exponent + kExponentBias) << 52);
}

// value * 2^exponent in two exact steps, so that each factor stays a normal double; only the
// last step can round, and only when the result is not a normal double.
double ScaledByPowerOfTwo(double value, int exponent) {
  const int first = exponent / 2;
  return value * PowerOfTwo(first) * PowerOfTwo(exponent - first);
}

// A power of ten as mantissa * 2^binaryExponent, the mantissa a double-double in [1, 2): kept
// apart from its exponent, the mantissa's low half never sinks into the subnormal range,
// where it would lose its bits.
struct PowerOfTen {
  DoubleDouble mantissa;
  int binaryExponent = 0;
};

PowerOfTen Normalised(DoubleDouble mantissa, int binaryExponent) {
  while (mantissa.hi >= 2) {
    mantissa = {mantissa.hi / 2, mantissa.lo / 2};
    ++binaryExponent;
  }
  while (mantissa.hi < 1) {
    mantissa = {mantissa.hi * 2, mantissa.lo * 2};
    --binaryExponent;
  }
  return {mantissa, binaryExponent};
}

// Powers of ten from 10^-kLowestPower to 10^kHighestPower: enough to bring every normal
// double into [10^14, 10^15) and every rounded result back.
constexpr int kLowestPower = 340;
constexpr int kHighestPower = 330;

// Each power is one product away from its neighbour, so the error grows by at most 2^-103
// per step: below 2^-94 at the far ends of the table.
class PowersOfTen {
 public:
  PowersOfTen() {
    powers_[kLowestPower] = {{1, 0}, 0};
    for (int k = 1; k <= kHighestPower; ++k) {
      const PowerOfTen& previous = powers_[kLowestPower + k - 1];
      powers_[kLowestPower + k] =
          Normalised(Times(previous.mantissa, 10.0), previous.binaryExponent);
    }
    // 0.1 = hi + (1 - 10 hi) / 10, with 10 hi taken exactly; times 16 (exact) it is 1.6.
    const double tenthHi = 0.1;
    const DoubleDouble tenTenths = ExactProduct(10.0, tenthHi);
    const DoubleDouble tenth = Normalised(tenthHi, ((1.0 - tenTenths.hi) - tenTenths.lo) / 10.0);
    const DoubleDouble sixteenTenths{tenth.hi * 16, tenth.lo * 16};
    for (int k = 1; k <= kLowestPower; ++k) {
      const PowerOfTen& previous = powers_[kLowestPower - k + 1];
      powers_[kLowestPower - k] =
          Normalised(Times(previous.mantissa, sixteenTenths), previous.binaryExponent - 4);
    }
    for (std::size_t k = 0; k < powers_.size(); ++k) {
      approximately_[k] = ScaledByPowerOfTwo(powers_[k].mantissa.hi, powers_[k].binaryExponent);
    }
  }
  const PowerOfTen& operator[](int exponent) const { return powers_[kLowestPower + exponent]; }
  // The power rounded to a double (zero or subnormal at the low end).
  double Approximately(int exponent) const { return approximately_[kLowestPower + exponent]; }

 private:
  std::array<PowerOfTen, kLowestPower + kHighestPower + 1> powers_;
  std::array<double, kLowestPower + kHighestPower + 1> approximately_{};
};

const PowersOfTen& Powers() {
  static const PowersOfTen powers;
  return powers;
}

// A generous bound on the relative error of every scaled value here: more than ten times
// the table's error plus that of one more product.
constexpr double kRelativeError = 0x1p-90;

// Above this the digits kept are no longer exact integers in a double.
constexpr int kHighestPrecision = 14;

// Powers of ten that a double holds exactly.
constexpr int kExactPowers = 22;
constexpr std::array<double, kExactPowers + 1> kExactPowersOfTen = [] {
  std::array<double, kExactPowers + 1> powers{};
  double power = 1;
  for (double& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// Sets `nearest` to the whole number nearest to a positive double-double; false when the
// error bound does not rule out a tie. hi is at least 1, so the fraction of hi is a multiple
// of its last place, which dwarfs both lo and the error, unless that fraction is exactly one
// half.
bool NearestWhole(const DoubleDouble& y, double& nearest) {
  // Below 2^53 and positive: truncation is the floor.
  const double whole = static_cast<double>(static_cast<int64_t>(y.hi));
  const double fraction = y.hi - whole;
  if (fraction != 0.5) {
    nearest = fraction > 0.5 ? whole + 1 : whole;
    return true;
  }
  if (std::abs(y.lo) <= y.hi * kRelativeError) return false;
  nearest = y.lo > 0 ? whole + 1 : whole;
  return true;
}

// Sets `nearest` to the double nearest to digits * 10^exponent, digits a whole number below
// 2^53; false when that is not a normal double or the error bound does not rule out a tie
// between two doubles.
bool NearestDouble(double digits, int exponent, double& nearest) {
  double result = 0;
  if (exponent >= -kExactPowers && exponent <= kExactPowers) {
    // Both operands are exact, and one correctly rounded operation rounds to nearest.
    result = exponent >= 0 ? digits * kExactPowersOfTen[exponent]
                           : digits / kExactPowersOfTen[-exponent];
  } else {
    // The tie test runs on the mantissa's product, whose last place maps onto the result's
    // as long as the result is a normal double.
    const PowerOfTen& power = Powers()[exponent];
    const DoubleDouble r = Times(power.mantissa, digits);
    const auto bits = std::bit_cast<uint64_t>(r.hi);
    // At a power of two the doubles below lie twice as close: not worth the special case.
    if ((bits & kFractionBits) == 0) return false;
    const double halfUlp = std::bit_cast<double>(bits & ~kFractionBits) * 0x1p-53;
    if (std::abs(std::abs(r.lo) - halfUlp) <= r.hi * kRelativeError) return false;
    result = ScaledByPowerOfTwo(r.hi, power.binaryExponent);
  }
  if (!std::isnormal(result)) return false;
  nearest = result;
  return true;
}

bool Round(double value, int precision, double& rounded) {
  if (precision > kHighestPrecision || !std::isfinite(value)) return false;
  if (value == 0) {
    rounded = value;
    return true;
  }
  const double magnitude = std::abs(value);
  if (!std::isnormal(magnitude)) return false;

  // magnitude = mantissa * 2^binaryExponent with the mantissa in [1, 2).
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const int binaryExponent = static_cast<int>(bits >> 52) - kExponentBias;
  const double mantissa =
      std::bit_cast<double>((bits & kFractionBits) | (uint64_t{kExponentBias} << 52));

  // The decimal exponent of the first digit: from the binary one (78913 / 2^18 is just
  // above log10(2)), which may lie one below, and the next power of ten. Near a power of ten
  // the rounded power can mislead; the loop below corrects that, rarely taken.
  int decimalExponent = (binaryExponent * 78913) >> 18;
  decimalExponent += magnitude >= Powers().Approximately(decimalExponent + 1) ? 1 : 0;
  const double low = kExactPowersOfTen[precision];
  const double high = kExactPowersOfTen[precision + 1];
  DoubleDouble scaled{};
  for (int attempt = 0;; ++attempt) {
    if (attempt == 3) return false;
    const PowerOfTen& power = Powers()[precision - decimalExponent];
    const DoubleDouble product = Times(power.mantissa, mantissa);
    const int shift = power.binaryExponent + binaryExponent;
    const double factor = PowerOfTwo(shift);
    scaled = {product.hi * factor, product.lo * factor};
    if (scaled.hi < low) {
      --decimalExponent;
    } else if (scaled.hi >= high) {
      ++decimalExponent;
    } else {
      break;
    }
  }

  double digits = 0;
  double nearest = 0;
  if (!NearestWhole(scaled, digits) ||
      !NearestDouble(digits, decimalExponent - precision, nearest)) {
    return false;
  }
  rounded = value < 0 ? -nearest : nearest;
  return true;
}

}  // namespace

bool RoundScaled(double value, int precision, double& rounded) {
  return Round(value, precision, rounded);
}

// A float's exact value is a normal double, subnormal floats included.
bool RoundScaled(float value, int precision, double& rounded) {
  return Round(static_cast<double>(value), precision, rounded);
}

}  // namespace zep
