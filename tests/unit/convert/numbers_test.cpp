/*
 * Checks three conversions: rounding a float or double to a number of significant decimal digits,
 * naming non-finite values as text, and reading a JSON value as a C++ number type. The tests call
 * the functions directly and share nothing but constants. Expected failures go through CaughtFrom,
 * which hands back the raised exception. RefusalOf and MessageOf build on it, the first for
 * refusals told apart by code alone, the second for conversion errors told apart by their text.
 */
#include "convert/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "abi/orvan_exception.h"

namespace zep {
namespace {

// Runs `action`, which must raise an OrvanException, and returns it.
template <typename Action>
OrvanException CaughtFrom(Action action) {
  try {
    action();
  } catch (const OrvanException& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so a placeholder with code 0 is
  // returned and the caller's checks run on that.
  ADD_FAILURE() << "no OrvanException raised";
  return OrvanException(0);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct SignificanceCase {
  double value;
  int32_t significance;
  double expected;
};

TEST(ApplySignificance, KeepsSignificancePlusOneDigits) {
  // A significance of n keeps n digits after the first one: 1234.5 with 2 is 1.23e3, so 1230, and
  // 987 with 0 keeps one digit, which rounds up to 1000. Exact comparison works because the
  // rounded decimal reads back as the nearest double, just as the literal in the table does.
  const SignificanceCase cases[] = {
      {3.14159, 2, 3.14},
      {123.456, 0, 100.0},
      {987.0, 0, 1000.0},
      {-2.71828, 1, -2.7},
      {1234.5, 2, 1230.0},
      {-0.000123456, 1, -0.00012},
      {0.1, 15, 0.1},
      {1.0 / 3.0, 15, 0.3333333333333333},
      {1.0 / 3.0, 3, 0.3333},
      {6.02214076e23, 2, 6.02e23},
      {9.999, 1, 10.0},
      {1e-300, 0, 1e-300},
      {123456789012345678.0, 5, 123457000000000000.0},
      // Rounding up into the next power of ten, far from 1 and near it.
      {9.96e-30, 1, 1e-29},
      {-9.9996e250, 3, -1e251},
      {0.99999999, 6, 1.0},
      {9.5e-5, 0, 1e-4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplySignificance(c.value, c.significance), c.expected)
        << c.value << " with significance " << c.significance;
  }
}

TEST(ApplySignificance, ZeroKeepsItsSign) {
  // The bits are compared because 0.0 == -0.0 holds.
  EXPECT_EQ(std::bit_cast<uint64_t>(ApplySignificance(0.0, 3)), std::bit_cast<uint64_t>(0.0));
  EXPECT_EQ(std::bit_cast<uint64_t>(ApplySignificance(-0.0, 3)), std::bit_cast<uint64_t>(-0.0));
}

TEST(ApplySignificance, NoSignificanceReturnsTheValueBitForBit) {
  const uint64_t payloadNaN = 0x7ff8000000001234u;
  const uint64_t negativeSignalingNaN = 0xfff0000000000001u;
  // These patterns would reveal a detour through text or arithmetic: either can lose a NaN
  // payload, and arithmetic turns a signaling NaN into a quiet one.
  for (uint64_t bits : {payloadNaN, negativeSignalingNaN, std::bit_cast<uint64_t>(-0.0),
                        std::bit_cast<uint64_t>(0.1), std::bit_cast<uint64_t>(5e-324)}) {
    const double out = ApplySignificance(std::bit_cast<double>(bits), NoSignificance);
    EXPECT_EQ(std::bit_cast<uint64_t>(out), bits);
  }
  const uint32_t floatPayloadNaN = 0x7fc00abcu;
  const float outFloat = ApplySignificance(std::bit_cast<float>(floatPayloadNaN), NoSignificance);
  EXPECT_EQ(std::bit_cast<uint32_t>(outFloat), floatPayloadNaN);
}

TEST(ApplySignificance, SignificancesAbove15KeepSixteenDigits) {
  // A significance of 15 already means 16 digits, so 16, 1000 and the largest int32_t must all
  // give the result for 15.
  for (double x : {0.1234567890123456789, 98765.43210987654321, 2.0 / 3.0, 1e-200 / 3.0}) {
    const double at15 = ApplySignificance(x, 15);
    EXPECT_EQ(ApplySignificance(x, 16), at15);
    EXPECT_EQ(ApplySignificance(x, 1000), at15);
    EXPECT_EQ(ApplySignificance(x, std::numeric_limits<int32_t>::max()), at15);
  }
  EXPECT_EQ(ApplySignificance(2.0 / 3.0, 15), 0.6666666666666666);
}

TEST(ApplySignificance, NonFiniteValuesReadBackAsThemselves) {
  for (int32_t s : {0, 1, 7, 15, 16, 1000}) {
    EXPECT_TRUE(std::isnan(ApplySignificance(kNaN, s)));
    EXPECT_EQ(ApplySignificance(kInf, s), kInf);
    EXPECT_EQ(ApplySignificance(-kInf, s), -kInf);
    EXPECT_TRUE(std::isnan(ApplySignificance(std::numeric_limits<float>::quiet_NaN(), s)));
    EXPECT_EQ(ApplySignificance(std::numeric_limits<float>::infinity(), s),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(ApplySignificance(-std::numeric_limits<float>::infinity(), s),
              -std::numeric_limits<float>::infinity());
  }
}

TEST(ApplySignificance, SignificanceBelowMinusOneIsAnInternalError) {
  for (int32_t s : {-2, -100, std::numeric_limits<int32_t>::min()}) {
    const auto e = CaughtFrom([&] { ApplySignificance(1.5, s); });
    EXPECT_EQ(e.Code(), ERR_ASSERTION);
    EXPECT_EQ(e.Message(), "Invalid significance");
    const auto ef = CaughtFrom([&] { ApplySignificance(1.5f, s); });
    EXPECT_EQ(ef.Code(), ERR_ASSERTION);
    EXPECT_EQ(ef.Message(), "Invalid significance");
  }
}

// Rounded values below the normal range read back with a range error from the run-time
// library although they are ordinary subnormal doubles; they must be accepted.
TEST(ApplySignificance, AcceptsRoundedValuesInTheSubnormalRange) {
  // 2.2250738585072014e-308 is the smallest normal double. One digit rounds it down to 2e-308,
  // into the subnormals, while three digits round it up to 2.23e-308, which is still normal.
  EXPECT_EQ(ApplySignificance(2.2250738585072014e-308, 0), 2e-308);
  EXPECT_EQ(ApplySignificance(2.2250738585072014e-308, 2), 2.23e-308);
  EXPECT_EQ(ApplySignificance(-2.2250738585072014e-308, 0), -2e-308);
  EXPECT_EQ(ApplySignificance(1.23456e-310, 1), 1.2e-310);
  EXPECT_EQ(ApplySignificance(5e-324, 0), 5e-324);
  EXPECT_EQ(ApplySignificance(std::numeric_limits<double>::denorm_min(), 15),
            std::numeric_limits<double>::denorm_min());
}

TEST(ApplySignificance, RefusesARoundingPastTheLargestDouble) {
  // One digit rounds the largest double up to 2e308, which no double can hold. The message gives
  // the significance, the input and the rounded text.
  const auto e = CaughtFrom([] { ApplySignificance(1.7976931348623157e+308, 0); });
  EXPECT_EQ(e.Code(), ERR_CONVERSION);
  EXPECT_EQ(e.Message(),
            "Error on precision cut string reconversion to floating point with significance 0 "
            "and value 1.7976931348623157e+308: 2e+308");
  const auto negative = CaughtFrom([] { ApplySignificance(-1.7976931348623157e+308, 1); });
  EXPECT_EQ(negative.Message(),
            "Error on precision cut string reconversion to floating point with significance 1 "
            "and value -1.7976931348623157e+308: -1.8e+308");
  // The message names the significance as given, not the clamped precision.
  const auto given = CaughtFrom([] { ApplySignificance(DBL_MAX, 40); });
  // Even at sixteen digits the ending 3157 becomes 316, and that is past the largest double.
  EXPECT_EQ(given.Message(),
            "Error on precision cut string reconversion to floating point with significance 40 "
            "and value 1.7976931348623157e+308: 1.797693134862316e+308");
  // Digits that round down stay in range.
  EXPECT_EQ(ApplySignificance(DBL_MAX, 5), 1.79769e308);
  // 1.4e308 drops to 1e308 and passes, while 1.5e308 goes up to 2e308 and is refused.
  EXPECT_EQ(ApplySignificance(1.4e308, 0), 1e308);
  EXPECT_EQ(CaughtFrom([] { ApplySignificance(1.5e308, 0); }).Code(), ERR_CONVERSION);
}

TEST(ApplySignificanceFloat, NarrowsTheRoundedDecimalToTheNearestFloat) {
  EXPECT_EQ(ApplySignificance(0.1f, 6), 0.1f);
  EXPECT_EQ(static_cast<double>(ApplySignificance(0.1f, 6)), 0.10000000149011612);
  EXPECT_EQ(ApplySignificance(3.14159f, 2), 3.14f);
  EXPECT_EQ(ApplySignificance(123.456f, 0), 100.0f);
  EXPECT_EQ(ApplySignificance(-2.71828f, 1), -2.7f);
  EXPECT_EQ(ApplySignificance(16777215.0f, 15), 16777215.0f);
  // One digit gives 1e-45, and the float nearest to that is the smallest subnormal again, about
  // 1.4e-45.
  EXPECT_EQ(ApplySignificance(std::numeric_limits<float>::denorm_min(), 0),
            std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(std::bit_cast<uint32_t>(ApplySignificance(-0.0f, 2)), std::bit_cast<uint32_t>(-0.0f));
}

TEST(ApplySignificanceFloat, RoundsTheFloatsOwnValueNotItsShortestText) {
  // 0.15f is 0.1500000059604645, so one kept digit after the first rounds up.
  EXPECT_EQ(ApplySignificance(0.15f, 0), 0.2f);
}

// Just below the largest float a rounded decimal can lie past it; narrowing it would turn a
// finite value into an infinity.
TEST(ApplySignificanceFloat, RefusesARoundingPastTheLargestFloat) {
  const auto e = CaughtFrom([] { ApplySignificance(FLT_MAX, 3); });
  EXPECT_EQ(e.Code(), ERR_CONVERSION);
  EXPECT_EQ(e.Message(),
            "Error on precision cut string reconversion to floating point with significance 3 "
            "and value 3.4028235e+38: 3.403e+38");
  // Three digits round down to 3.40e38 and fit. Eight digits give 3.4028235e38, a little above the
  // exact maximum but with FLT_MAX as its nearest float, so that is accepted too.
  EXPECT_EQ(ApplySignificance(FLT_MAX, 2), 3.40e38f);
  EXPECT_EQ(ApplySignificance(FLT_MAX, 7), FLT_MAX);
  EXPECT_EQ(ApplySignificance(-FLT_MAX, 4), -3.4028e38f);
}

TEST(NonFiniteToText, NamesNaNAndTheInfinities) {
  EXPECT_EQ(NonFiniteToText(kNaN), "NaN");
  EXPECT_EQ(NonFiniteToText(-kNaN), "NaN");
  EXPECT_EQ(NonFiniteToText(kInf), "Inf");
  EXPECT_EQ(NonFiniteToText(-kInf), "-Inf");
  EXPECT_EQ(NonFiniteToText(static_cast<double>(-std::numeric_limits<float>::infinity())), "-Inf");
  // JSON has no literal for NaN, so the name is stored as a string, which dump writes in quotes.
  Json array = Json::array();
  array.push_back(NonFiniteToText(kNaN));
  EXPECT_EQ(array.dump(), R"(["NaN"])");
}

// --- JsonToNumber ----------------------------------------------------------------------

template <typename T>
T Convert(const Json& value) {
  return JsonToNumber<T>(value);
}

template <typename T>
int32_t RefusalOf(const Json& value) {
  // Pins the empty message and returns the code, so that a test names just the refusal it expects.
  // MessageOf does the reverse: it pins ERR_CONVERSION and returns the text.
  const auto e = CaughtFrom([&] { JsonToNumber<T>(value); });
  EXPECT_EQ(e.Message(), "") << "refusals carry no message";
  return e.Code();
}

template <typename T>
std::string MessageOf(const Json& value) {
  const auto e = CaughtFrom([&] { JsonToNumber<T>(value); });
  EXPECT_EQ(e.Code(), ERR_CONVERSION);
  return e.Message();
}

// kParsedFive and kCreatedFive hold the same value but differ in kind, which decides what an
// unsigned target does: uint8_t takes the first as 5 and refuses the second.
const Json kParsedFive = Json::parse("5");      // unsigned kind
const Json kCreatedFive = Json(int64_t{5});     // signed kind, as /I makes it
const Json kMinusOne = Json::parse("-1");       // signed kind
const Json kTwoPointZero = Json::parse("2.0");  // floating-point kind

TEST(JsonToNumber, NullGivesZeroOrNaN) {
  EXPECT_EQ(Convert<int8_t>(nullptr), 0);
  EXPECT_EQ(Convert<int16_t>(nullptr), 0);
  EXPECT_EQ(Convert<int32_t>(nullptr), 0);
  EXPECT_EQ(Convert<int64_t>(nullptr), 0);
  EXPECT_EQ(Convert<uint8_t>(nullptr), 0);
  EXPECT_EQ(Convert<uint16_t>(nullptr), 0);
  EXPECT_EQ(Convert<uint32_t>(nullptr), 0u);
  EXPECT_EQ(Convert<uint64_t>(nullptr), 0u);
  EXPECT_TRUE(std::isnan(Convert<float>(nullptr)));
  EXPECT_TRUE(std::isnan(Convert<double>(nullptr)));
}

TEST(JsonToNumber, BooleansGiveOneAndZero) {
  EXPECT_EQ(Convert<int8_t>(true), 1);
  EXPECT_EQ(Convert<uint8_t>(true), 1);
  EXPECT_EQ(Convert<int64_t>(false), 0);
  EXPECT_EQ(Convert<uint64_t>(true), 1u);
  EXPECT_EQ(Convert<float>(true), 1.0f);
  EXPECT_EQ(Convert<double>(false), 0.0);
}

TEST(JsonToNumber, IntegersKeepTheLowBitsOfTheTarget) {
  const Json p300 = Json::parse("300");
  const Json p200 = Json::parse("200");
  const Json n300 = Json(int64_t{300});
  // Both kinds of 300 give 300 - 256 = 44. Other values wrap the same way: -32769 + 65536 = 32767
  // for int16_t, 65537 - 65536 = 1 for uint16_t, and -2147483649 + 2^32 = 2147483647 for int32_t.
  EXPECT_EQ(Convert<int8_t>(n300), 44);
  EXPECT_EQ(Convert<int8_t>(p300), 44);
  EXPECT_EQ(Convert<int8_t>(kMinusOne), -1);
  EXPECT_EQ(Convert<int8_t>(p200), -56);
  EXPECT_EQ(Convert<uint8_t>(p300), 44);
  EXPECT_EQ(Convert<uint8_t>(kParsedFive), 5);
  EXPECT_EQ(Convert<int16_t>(Json::parse("-32769")), 32767);
  EXPECT_EQ(Convert<uint16_t>(Json::parse("65537")), 1);
  EXPECT_EQ(Convert<int32_t>(Json::parse("4294967295")), -1);
  EXPECT_EQ(Convert<int32_t>(Json::parse("-2147483649")), 2147483647);
  EXPECT_EQ(Convert<uint32_t>(Json::parse("4294967296")), 0u);
  EXPECT_EQ(Convert<int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
  // 2^63 has just the top bit set, which as int64_t is the minimum; 2^64 - 1 has all bits set and
  // gives -1.
  EXPECT_EQ(Convert<int64_t>(Json::parse("9223372036854775808")), INT64_MIN);
  EXPECT_EQ(Convert<int64_t>(Json::parse("18446744073709551615")), -1);
  EXPECT_EQ(Convert<uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(Convert<uint64_t>(kParsedFive), 5u);
}

TEST(JsonToNumber, IntegersIntoFloatsTakeTheNearestValue) {
  // 2^24 + 1 lies halfway between two floats and goes to the one with the even significand, 2^24.
  // By the same rule -16777219 goes to -16777220, and 2^53 + 1 becomes 2^53 as a double.
  EXPECT_EQ(Convert<float>(Json::parse("16777217")), 16777216.0f);
  EXPECT_EQ(Convert<float>(Json(int64_t{-16777219})), -16777220.0f);
  EXPECT_EQ(Convert<double>(Json::parse("9007199254740993")), 9007199254740992.0);
  EXPECT_EQ(Convert<double>(Json::parse("18446744073709551615")), 18446744073709551616.0);
  EXPECT_EQ(Convert<double>(kMinusOne), -1.0);
  // Directly to float, not through a double: 2^53 + 2^29 + 1 would round twice, to 2^53.
  EXPECT_EQ(Convert<float>(Json::parse("9007199791611905")), 9007200328482816.0f);
}

TEST(JsonToNumber, FloatingPointValuesIntoFloats) {
  EXPECT_EQ(Convert<double>(Json::parse("0.1")), 0.1);
  EXPECT_EQ(Convert<float>(Json::parse("0.1")), 0.1f);
  EXPECT_EQ(Convert<double>(Json::parse("-2.5e-310")), -2.5e-310);
}

TEST(JsonToNumber, StringsReadAsNumbersForFloatTargets) {
  EXPECT_TRUE(std::isnan(Convert<double>("NaN")));
  EXPECT_TRUE(std::isnan(Convert<float>("NaN")));
  EXPECT_EQ(Convert<double>("Inf"), kInf);
  EXPECT_EQ(Convert<float>("-Inf"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Convert<double>("1.5"), 1.5);
  // Leading blanks and hexadecimal are accepted, and 0x10 is 16. A trailing blank is refused, as
  // "1.5 " in the next test shows.
  EXPECT_EQ(Convert<double>("  0x10"), 16.0);
  EXPECT_EQ(Convert<float>("0.1"), 0.1f);
  // Read directly as a float: the double nearest to this text would round to another float.
  EXPECT_EQ(Convert<float>("1.00000005960464477539062500001"), 1.00000012f);
}

TEST(JsonToNumber, StringsThatAreNotOneNumberAreRefused) {
  EXPECT_EQ(MessageOf<double>("abc"), "Can not convert json to floating point: abc");
  EXPECT_EQ(MessageOf<double>("1.5 "), "Can not convert json to floating point: 1.5 ");
  EXPECT_EQ(MessageOf<double>(""), "Can not convert json to floating point: ");
  // A number too large for the target is refused rather than turned into an infinity; an infinity
  // has to be spelled out, as in "Inf".
  EXPECT_EQ(MessageOf<float>("1e999"), "Can not convert json to floating point: 1e999");
  EXPECT_EQ(MessageOf<double>("1e999"), "Can not convert json to floating point: 1e999");
}

TEST(JsonToNumber, KindsThatAreNoNumberForTheTargetAreRefused) {
  // "12" would be a number for a floating-point target, but an integer target refuses the string
  // kind whatever the text says.
  EXPECT_EQ(MessageOf<int32_t>("12"), "Unexpected json type string");
  EXPECT_EQ(MessageOf<uint64_t>("12"), "Unexpected json type string");
  EXPECT_EQ(MessageOf<double>(Json::object()), "Unexpected json type object");
  EXPECT_EQ(MessageOf<int8_t>(Json::array({1})), "Unexpected json type array");
  EXPECT_EQ(MessageOf<float>(Json::array()), "Unexpected json type array");
  EXPECT_EQ(MessageOf<int64_t>(Json(JsonKind::discarded)), "Unexpected json type discarded");
}

TEST(JsonToNumber, SignedIntegersIntoUnsignedTargetsAreRefusedWhateverTheSign) {
  // The kind alone decides: 5 is refused just as -1 is, though it would fit the target.
  EXPECT_EQ(RefusalOf<uint8_t>(kCreatedFive), SignedToUnsignedRefusal);
  EXPECT_EQ(RefusalOf<uint16_t>(kMinusOne), SignedToUnsignedRefusal);
  EXPECT_EQ(RefusalOf<uint32_t>(kCreatedFive), SignedToUnsignedRefusal);
  EXPECT_EQ(RefusalOf<uint64_t>(kCreatedFive), SignedToUnsignedRefusal);
  EXPECT_EQ(Convert<uint8_t>(kParsedFive), 5);
}

TEST(JsonToNumber, FloatingPointValuesIntoIntegerTargetsAreRefusedEvenWhenIntegral) {
  // Here too the kind decides, so 2.0 is refused although it equals an integer, and NaN gets the
  // same code as 2.5. Signed and unsigned targets share this refusal.
  EXPECT_EQ(RefusalOf<int32_t>(kTwoPointZero), FloatToIntegerRefusal);
  EXPECT_EQ(RefusalOf<int8_t>(Json(2.5)), FloatToIntegerRefusal);
  EXPECT_EQ(RefusalOf<int64_t>(Json(-0.0)), FloatToIntegerRefusal);
  EXPECT_EQ(RefusalOf<uint8_t>(kTwoPointZero), FloatToIntegerRefusal);
  EXPECT_EQ(RefusalOf<uint64_t>(Json(kNaN)), FloatToIntegerRefusal);
}

}  // namespace
}  // namespace zep
