// ApplySignificance must give exactly the digits of the formatting library's exponent
// format "{:.{}e}" read back with the run-time library's strtod. It gets them faster, by
// scaling in extended precision and by the standard conversions where scaling cannot
// decide; this compares both, bit for bit, at every significance from 0 to 16, over a
// million random doubles of every exponent and over doubles at and next to the decimal
// ties where a rounding shortcut would go wrong first.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"
#include "support/sanitized_build.h"

namespace zep {
namespace {

constexpr int32_t kLastSignificance = 16;

// The definition: format with "{:.{}e}" at min(s, 15), read back with strtod; a rounded
// value in the subnormal range is accepted, an overflow to infinity is not (nullopt).
template <typename Value>
std::optional<double> ByDefinition(Value value, int32_t significance) {
  char text[64];
  const int precision = std::min(significance, 15);
  const auto out = fmt::format_to_n(text, sizeof text - 1, "{:.{}e}", value, precision);
  *out.out = '\0';
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(text, &end);
  if (*end != '\0' || (errno == ERANGE && std::isinf(result))) return std::nullopt;
  return result;
}

std::optional<uint64_t> BitsOf(double value, int32_t significance) {
  try {
    return std::bit_cast<uint64_t>(ApplySignificance(value, significance));
  } catch (const OrvanException&) {
    return std::nullopt;
  }
}

std::optional<uint32_t> BitsOf(float value, int32_t significance) {
  try {
    return std::bit_cast<uint32_t>(ApplySignificance(value, significance));
  } catch (const OrvanException&) {
    return std::nullopt;
  }
}

std::optional<uint64_t> ExpectedBits(double value, int32_t significance) {
  const auto result = ByDefinition(value, significance);
  if (!result) return std::nullopt;
  return std::bit_cast<uint64_t>(*result);
}

std::optional<uint32_t> ExpectedBits(float value, int32_t significance) {
  const auto result = ByDefinition(value, significance);
  if (!result) return std::nullopt;
  const auto narrowed = static_cast<float>(*result);
  if (std::isinf(narrowed) && std::isfinite(value)) return std::nullopt;
  return std::bit_cast<uint32_t>(narrowed);
}

// Half the values are random bit patterns (every exponent, subnormals, NaN payloads), half
// are short decimals scaled over the whole range, which lie near rounding ties.
std::vector<double> RandomDoubles(size_t count) {
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> exponent(-323, 308);
  std::uniform_int_distribution<int> digits(1, 99999);
  std::vector<double> values;
  values.reserve(count);
  while (values.size() < count) {
    values.push_back(std::bit_cast<double>(random()));
    const double decimal = static_cast<double>(digits(random)) * 1e-4 *
                           std::pow(10.0, static_cast<double>(exponent(random)));
    values.push_back((random() & 1) != 0 ? -decimal : decimal);
  }
  values.resize(count);
  for (double special :
       {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(), 0.125,
        2.5, 0.375, 9.5, 1.0625, 2.2250738585072014e-308, 1.7976931348623157e+308}) {
    values.push_back(special);
  }
  return values;
}

// Runs `check(value, significance)` for every value and significance on all cores; returns
// the number of disagreements and a description of the first.
template <typename Value, typename Check>
std::pair<int64_t, std::string> Disagreements(const std::vector<Value>& values, Check check) {
  const size_t threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<int64_t> counts(threads, 0);
  std::vector<std::string> firsts(threads);
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t k = t; k < values.size(); k += threads) {
        for (int32_t s = 0; s <= kLastSignificance; ++s) {
          if (check(values[k], s)) continue;
          if (counts[t]++ == 0) firsts[t] = fmt::format("{} with significance {}", values[k], s);
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  int64_t total = 0;
  std::string first;
  for (size_t t = 0; t < threads; ++t) {
    total += counts[t];
    if (first.empty()) first = firsts[t];
  }
  return {total, first};
}

TEST(ApplySignificanceEquivalence, AMillionDoublesAtEverySignificanceAreBitIdentical) {
  const auto values = RandomDoubles(static_cast<size_t>(zeptest::InputsToWalk(1000000)));
  const auto [count, first] = Disagreements(
      values, [](double value, int32_t s) { return BitsOf(value, s) == ExpectedBits(value, s); });
  EXPECT_EQ(count, 0) << "first: " << first;
}

// For each significance, doubles nearest to decimals that end in 5 one digit past the kept
// ones (a tie, or as near one as a double gets), and their neighbours two places either way.
std::vector<double> DoublesAtDecimalTies(size_t perSignificance) {
  std::mt19937_64 random(1221);
  std::uniform_int_distribution<int> exponent(-320, 300);
  std::vector<double> values;
  for (int32_t s = 0; s <= 15; ++s) {
    uint64_t lowest = 1;
    for (int32_t d = 0; d < s; ++d) lowest *= 10;
    std::uniform_int_distribution<uint64_t> kept(lowest, lowest * 10 - 1);
    for (size_t k = 0; k < perSignificance; ++k) {
      const std::string text = fmt::format("{}5e{}", kept(random), exponent(random));
      const double tie = std::strtod(text.c_str(), nullptr);
      const double sign = (random() & 1) != 0 ? -1.0 : 1.0;
      double below = tie;
      double above = tie;
      values.push_back(sign * tie);
      for (int step = 0; step < 2; ++step) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
        values.push_back(sign * below);
        values.push_back(sign * above);
      }
    }
  }
  return values;
}

TEST(ApplySignificanceEquivalence, DoublesAtAndNextToDecimalTiesAreBitIdentical) {
  const auto values = DoublesAtDecimalTies(static_cast<size_t>(zeptest::InputsToWalk(10000)));
  const auto [count, first] = Disagreements(
      values, [](double value, int32_t s) { return BitsOf(value, s) == ExpectedBits(value, s); });
  EXPECT_EQ(count, 0) << "first: " << first;
}

TEST(ApplySignificanceEquivalence, FloatsAtEverySignificanceAreBitIdentical) {
  std::mt19937 random(1220);
  std::vector<float> values;
  const int randomFloats = zeptest::InputsToWalk(250000);
  values.reserve(static_cast<size_t>(randomFloats) + 8);
  for (int k = 0; k < randomFloats; ++k)
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
  for (float special : {FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 0.1f,
                        0.15f, 2.5f, -0.0f}) {
    values.push_back(special);
  }
  const auto [count, first] = Disagreements(
      values, [](float value, int32_t s) { return BitsOf(value, s) == ExpectedBits(value, s); });
  EXPECT_EQ(count, 0) << "first: " << first;
}

}  // namespace
}  // namespace zep
