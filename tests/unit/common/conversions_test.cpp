/*
 * Checks the conversions of doubles and of text to flags, integers and floating-point numbers,
 * mostly at the edges of their ranges. A conversion either returns its value or throws an
 * OrvanException with the caller's message, and CodeOf turns that throw into a code to compare.
 * Numbers that are not finite give 863, finite ones out of range 823, and text that is not one
 * whole number 10012.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "abi/orvan_exception.h"
#include "common/number_conversions.h"
#include "common/text_conversions.h"

namespace zep {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs `f` and returns the code it raised, or -1 when it returned.
template <typename F>
int32_t CodeOf(F f) {
  // Other exception types are not caught and fail the test. The message is checked here too, so
  // each callable must pass "msg".
  try {
    f();
  } catch (const OrvanException& e) {
    EXPECT_EQ(std::string(e.what()), "msg");
    return e.Code();
  }
  return -1;
}

TEST(FlagValueToBool, ThresholdAndNonFinite) {
  struct Case {
    double value;
    bool expected;
  };
  // The limit itself, 1e-8, is still false. The sign does not matter, and 0.5 is true because
  // nothing is truncated first.
  for (const Case& c :
       {Case{0.0, false}, Case{-0.0, false}, Case{1e-9, false}, Case{1e-8, false}, Case{2e-8, true},
        Case{1, true}, Case{-1, true}, Case{0.5, true}, Case{2, true}}) {
    EXPECT_EQ(FlagValueToBool(c.value, "msg"), c.expected) << c.value;
  }
  for (double bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(CodeOf([&] { FlagValueToBool(bad, "msg"); }), 863) << bad;
  }
}

TEST(NumberToInt32, TruncatesAndRefusesOutsideTheRange) {
  EXPECT_EQ(NumberToInt32(3.7, "msg"), 3);
  EXPECT_EQ(NumberToInt32(-3.7, "msg"), -3);
  EXPECT_EQ(NumberToInt32(2147483647.0, "msg"), 2147483647);
  // The range is tested on the value itself, before truncation.
  EXPECT_EQ(CodeOf([] { NumberToInt32(2147483647.5, "msg"); }), 823);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(NumberToInt32(-2147483648.0, "msg"), -2147483647 - 1);
  EXPECT_EQ(CodeOf([] { NumberToInt32(-2147483648.5, "msg"); }), 823);
  EXPECT_EQ(CodeOf([] { NumberToInt32(kNaN, "msg"); }), 863);
  EXPECT_EQ(CodeOf([] { NumberToInt32(-kInf, "msg"); }), 863);
}

TEST(NumberToUInt64, ExactBelowTwoTo64) {
  EXPECT_EQ(NumberToUInt64(-0.0, "msg"), 0u);
  EXPECT_EQ(NumberToUInt64(3.9, "msg"), 3u);
  // This is 2^64 - 2048, the largest double below 2^64; the next one is 2^64 itself and must be
  // refused.
  EXPECT_EQ(NumberToUInt64(18446744073709549568.0, "msg"), 18446744073709549568ull);
  EXPECT_EQ(CodeOf([] { NumberToUInt64(18446744073709551616.0, "msg"); }), 823);
  // Refused although it would truncate to 0, whereas -0.0 passes because it is not below zero.
  EXPECT_EQ(CodeOf([] { NumberToUInt64(-0.5, "msg"); }), 823);
  EXPECT_EQ(CodeOf([] { NumberToUInt64(kNaN, "msg"); }), 863);
  EXPECT_EQ(CodeOf([] { NumberToUInt64(kInf, "msg"); }), 863);
}

TEST(TextToNumber, AcceptsOneWholeNumber) {
  EXPECT_EQ(TextToDouble("1.5", "msg"), 1.5);
  // Leading blanks are skipped, but a trailing one is refused, as "1.5 " shows in the next test.
  EXPECT_EQ(TextToDouble("  -2e3", "msg"), -2000.0);
  EXPECT_EQ(TextToDouble("0x10", "msg"), 16.0);
  EXPECT_TRUE(std::isnan(TextToDouble("NaN", "msg")));
  EXPECT_EQ(TextToDouble("-Inf", "msg"), -kInf);
  EXPECT_EQ(TextToDouble("inFinity", "msg"), kInf);
  EXPECT_EQ(TextToFloat("0.1", "msg"), 0.1f);
  EXPECT_EQ(TextToUInt64("18446744073709551615", "msg"), 18446744073709551615ull);
  EXPECT_EQ(TextToUInt64("007", "msg"), 7u);
}

TEST(TextToNumber, RefusesEverythingElseWith10012) {
  for (const char* bad : {"", " ", "1.5 ", "1.5x", "abc", "1e400", "--1"}) {
    EXPECT_EQ(CodeOf([&] { TextToDouble(bad, "msg"); }), 10012) << bad;
  }
  // A zero byte ends the number early; what follows counts as trailing characters.
  EXPECT_EQ(CodeOf([] {
              // The length 3 keeps the text from ending at the zero byte, which would leave a
              // valid "1". The literal is split because "\02" would be read as a single octal
              // escape.
              TextToDouble(std::string("1\0"
                                       "2",
                                       3),
                           "msg");
            }),
            10012);
  // 1e39 fits a double but is beyond the largest float, about 3.4e38.
  EXPECT_EQ(CodeOf([] { TextToFloat("1e39", "msg"); }), 10012);
  for (const char* bad : {"", "18446744073709551616", "1 ", "x1"}) {
    EXPECT_EQ(CodeOf([&] { TextToUInt64(bad, "msg"); }), 10012) << bad;
  }
}

}  // namespace
}  // namespace zep
