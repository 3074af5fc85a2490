// Wave access on records of the known layout, built in memory: queries, element offsets,
// every stored-type conversion and the typed accessors' checks run with no host at all.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "abi/records.h"
#include "store/raised.h"
#include "waves/in_memory_wave.h"
#include "waves/wave_access.h"

namespace zep {
namespace {

using testing::At;
using testing::InMemoryWave;
using testing::Raised;
using testing::RaisedBy;

// Both powers of two are exact as doubles. INT64_MAX and UINT64_MAX lie one below them and cannot
// be held by a double, so the reads further down expect these rounded-up values.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(WaveQueries, ReadTheRecordFields) {
  InMemoryWave wave(wave_type::kUInt16, {3, 2});
  EXPECT_EQ(WaveTypeOf(wave.Handle()), wave_type::kUInt16);

  // Both outputs start with junk, so the test also shows that the query overwrites them
  // completely: the nine sizes past the second dimension must come back as 0, not as 99.
  int32_t count = -7;
  DimensionSizes sizes;
  sizes.fill(99);
  EXPECT_EQ(WaveDimsOf(wave.Handle(), count, sizes), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sizes, (DimensionSizes{3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The first zero size ends the shape. From {4, 0, 5} only one dimension is counted, and the 5
// behind the zero is reported as 0 instead of being passed on.
TEST(WaveQueries, DimensionsEndAtTheFirstZeroSize) {
  InMemoryWave wave(wave_type::kFloat64, {4, 0, 5});
  const WaveDimensions dims = GetWaveDimensions(wave.Handle());
  EXPECT_EQ(dims.count, 1);
  EXPECT_EQ(dims.sizes, (DimensionSizes{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  InMemoryWave fourD(wave_type::kInt8, {2, 3, 4, 5});
  EXPECT_EQ(GetWaveDimensions(fourD.Handle()).count, 4);
  EXPECT_EQ(GetWaveDimensions(fourD.Handle()).sizes,
            (DimensionSizes{2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));

  // A wave with no sizes at all is a valid input with zero dimensions; nothing is raised for it.
  InMemoryWave empty(wave_type::kFloat64, {});
  EXPECT_EQ(GetWaveDimensions(empty.Handle()).count, 0);
}

TEST(WaveQueries, NullWavesAreRefused) {
  // RaisedBy gives the code and the message of what the callable raised, and code 0 with a fixed
  // text if it raised nothing. Both parts are compared, so an error text that should be empty is
  // tested too.
  EXPECT_EQ(RaisedBy([] { GetWaveDimensions(nullptr); }), (Raised{2, ""}));
  EXPECT_EQ(RaisedBy([] { CheckWaveDimensions(nullptr, {1}, "m"); }), (Raised{2, ""}));
  const std::vector<std::string> one = {"a"};
  EXPECT_EQ(RaisedBy([&] { SetTextWaveFromList(nullptr, one); }), (Raised{970, ""}));
  // With no strings there is nothing to do, so even a null wave is not looked at.
  EXPECT_EQ(RaisedBy([] { SetTextWaveFromList(nullptr, std::span<const std::string>{}); }),
            (Raised{0, "(nothing raised)"}));
}

// The expected list is compared with the dimensions, not with the number of points. The 1 by 1
// wave also holds a single point, but its second size is 1 where the list {1} stands for 0, so it
// is refused.
TEST(CheckWaveDimensions, OneDemandsExactlyOnePointInOneDimension) {
  const char* message = "Input wave for /L must be 1D and have exactly one element.";
  InMemoryWave onePoint(wave_type::kInt64, {1});
  InMemoryWave oneByOne(wave_type::kInt64, {1, 1});
  InMemoryWave twoPoints(wave_type::kInt64, {2});
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(onePoint.Handle(), {1}, message); }),
            (Raised{0, "(nothing raised)"}));
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(oneByOne.Handle(), {1}, message); }),
            (Raised{10011, message}));
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(twoPoints.Handle(), {1}, message); }),
            (Raised{10011, message}));
}

TEST(CheckWaveDimensions, TakesAtMostTenExpectedSizes) {
  InMemoryWave wave(wave_type::kFloat32, {2, 3});
  // The 77 and 88 stand at positions 10 and 11, behind the ten sizes that are compared, so they do
  // no harm. In the second list the 1 is the tenth entry, which is still compared with the wave's
  // 0 and refused.
  const std::vector<int64_t> padded = {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 77, 88};
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave.Handle(), padded, "m"); }).code, 0);
  const std::vector<int64_t> different = {2, 3, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave.Handle(), different, "m"); }),
            (Raised{10011, "m"}));
}

// The limit is exactly INT64_MAX: 9223372036854775807 passes, and one more raises code 15 instead
// of turning into a negative count.
TEST(ToSignedCount, RefusesCountsWithTheTopBitSet) {
  EXPECT_EQ(ToSignedCount(0), 0);
  EXPECT_EQ(ToSignedCount(9223372036854775807u), INT64_MAX);
  EXPECT_EQ(RaisedBy([] { ToSignedCount(9223372036854775808u); }), (Raised{15, ""}));
  EXPECT_EQ(RaisedBy([] { ToSignedCount(UINT64_MAX); }), (Raised{15, ""}));
}

struct OffsetCase {
  // An initializer_list only refers to its elements. They live as long as the array of cases that
  // is initialized with them, so a case must not be copied out to outlive that array.
  std::initializer_list<int64_t> sizes;
  ElementIndex index;
  int32_t code;
  int64_t offset;
};

// The offset is i0 + n0 * (i1 + n1 * (i2 + ...)). For sizes {3, 2} and index (2, 1) that is 2 + 3
// * 1 = 5, the last of six points. The four-dimensional case gives 1 + 2 * 59 = 119, the last of
// 120. A wave of sizes {4, 0, 9} has one dimension, so the 8 in its index is ignored.
TEST(ElementOffsetOf, CountsTheFirstDimensionFastest) {
  const OffsetCase cases[] = {
      {{2}, At({1}), 0, 1},
      {{2}, At({2}), 414, 0},
      {{2}, At({-1}), 414, 0},
      {{3, 2}, At({2, 1}), 0, 5},
      {{3, 2}, At({0, 2}), 414, 0},
      {{3, 2}, At({3, 0}), 414, 0},
      {{2, 3, 4, 5}, At({1, 2, 3, 4}), 0, 1 + 2 * (2 + 3 * (3 + 4 * 4))},
      // Entries past the dimensions in use are not looked at.
      {{4}, At({3, 99, -5, 7, 1, 1, 1, 1, 1, 1}), 0, 3},
      {{4, 0, 9}, At({2, 8}), 0, 2},
  };
  for (const auto& c : cases) {
    InMemoryWave wave(wave_type::kFloat64, c.sizes);
    int64_t offset = -1;
    EXPECT_EQ(ElementOffsetOf(wave.Handle(), c.index, offset), c.code);
    // The offset is compared only on success; the tests set no rule for what the output holds
    // after a 414.
    if (c.code == 0) {
      EXPECT_EQ(offset, c.offset);
    }
  }
}

// --- Numeric reads -----------------------------------------------------------------------

template <typename Stored>
double ReadBack(WaveTypeCode type, Stored stored) {
  // The value goes into the second of two elements, so a read that ignored the index would not
  // find it. The pair starts with values that no caller stores, which shows whether the real part
  // was set and the imaginary part left alone.
  InMemoryWave wave(type, {2});
  wave.SetElement<Stored>(1, stored);
  double pair[2] = {-123.0, -456.0};
  EXPECT_EQ(GetNumericElement(wave.Handle(), At({1}), pair), 0);
  EXPECT_EQ(pair[1], -456.0) << "a real wave leaves the imaginary part alone";
  return pair[0];
}

TEST(GetNumericElement, ConvertsEachStoredTypeToADouble) {
  // Widening a float is exact, so the result is the float nearest to 0.1 with its own error, not
  // the double 0.1.
  EXPECT_EQ(ReadBack<float>(wave_type::kFloat32, 0.1f), 0.10000000149011612);
  EXPECT_TRUE(std::isnan(ReadBack<float>(wave_type::kFloat32, std::nanf(""))));
  EXPECT_EQ(ReadBack<double>(wave_type::kFloat64, -kInf), -kInf);
  EXPECT_EQ(ReadBack<int8_t>(wave_type::kInt8, -128), -128.0);
  EXPECT_EQ(ReadBack<int16_t>(wave_type::kInt16, -32768), -32768.0);
  EXPECT_EQ(ReadBack<int32_t>(wave_type::kInt32, INT32_MIN), -2147483648.0);
  EXPECT_EQ(ReadBack<uint8_t>(wave_type::kUInt8, 255), 255.0);
  EXPECT_EQ(ReadBack<uint16_t>(wave_type::kUInt16, 65535), 65535.0);
  EXPECT_EQ(ReadBack<uint32_t>(wave_type::kUInt32, UINT32_MAX), 4294967295.0);
  EXPECT_EQ(ReadBack<int64_t>(wave_type::kInt64, INT64_MAX), kTwoTo63);
  // This is -(2^53 + 1), halfway between two doubles. The tie goes to the even neighbour,
  // -9007199254740992.
  EXPECT_EQ(ReadBack<int64_t>(wave_type::kInt64, -9007199254740993), -9007199254740992.0);
  EXPECT_EQ(ReadBack<uint64_t>(wave_type::kUInt64, UINT64_MAX), kTwoTo64);
  // With the top bit set the result must still be positive; a conversion by way of a signed 64-bit
  // integer would give -2^63.
  EXPECT_EQ(ReadBack<uint64_t>(wave_type::kUInt64, uint64_t{1} << 63), kTwoTo63);
  EXPECT_EQ(ReadBack<uint64_t>(wave_type::kUInt64, 12345), 12345.0);
}

TEST(GetNumericElement, ComplexPointsHoldTwoElements) {
  InMemoryWave wave(wave_type::kFloat64 + wave_type::kComplex, {5});
  // Element k holds k / 2, so each value tells which element it came from. Point 3 of a complex
  // wave starts at element 2 * 3 = 6.
  for (int64_t k = 0; k < 10; ++k) wave.SetElement<double>(k, 0.5 * static_cast<double>(k));
  double pair[2] = {0, 0};
  EXPECT_EQ(GetNumericElement(wave.Handle(), At({3}), pair), 0);
  EXPECT_EQ(pair[0], 3.0);  // element 6
  EXPECT_EQ(pair[1], 3.5);  // element 7

  // Index (1, 1) in a 2 by 2 wave is point 1 + 2 * 1 = 3, so its two parts are elements 6 and 7.
  // The index counts points, and the doubling for complex waves comes after it.
  InMemoryWave bytes(wave_type::kUInt8 + wave_type::kComplex, {2, 2});
  bytes.SetElement<uint8_t>(6, 250);
  bytes.SetElement<uint8_t>(7, 7);
  EXPECT_EQ(GetNumericElement(bytes.Handle(), At({1, 1}), pair), 0);
  EXPECT_EQ(pair[0], 250.0);
  EXPECT_EQ(pair[1], 7.0);
}

// --- Numeric writes ----------------------------------------------------------------------

template <typename Stored>
Stored StoredFrom(WaveTypeCode type, double value) {
  // The middle one of three elements is written, so that a write at a wrong place or of a wrong
  // width shows up in a neighbour. A new in-memory wave is filled with the byte 0xAB.
  InMemoryWave wave(type, {3});
  // A real wave must ignore the second value. If 999 were stored as an imaginary part, it would
  // land in the third element and change its first byte, which is checked below.
  const double pair[2] = {value, 999.0};
  EXPECT_EQ(SetNumericElement(wave.Handle(), At({1}), pair), 0);
  EXPECT_EQ(wave.Element<uint8_t>(0), 0xAB) << "the element before is untouched";
  // Reading as uint8_t makes the index a byte offset, so 2 * sizeof(Stored) is the first byte of
  // the third element: byte 4 for int16_t, byte 16 for double.
  EXPECT_EQ(wave.Element<uint8_t>(2 * static_cast<int64_t>(sizeof(Stored))), 0xAB)
      << "the element after is untouched";
  return wave.Element<Stored>(1);
}

TEST(SetNumericElement, Float32RoundsToNearest) {
  EXPECT_EQ(StoredFrom<float>(wave_type::kFloat32, 0.1), 0.1f);
  // 16777217 is 2^24 + 1, halfway between two floats, and the tie goes to the even one, 16777216.
  // A value beyond the float range, such as 1e40, becomes infinity and is no error.
  EXPECT_EQ(StoredFrom<float>(wave_type::kFloat32, 16777217.0), 16777216.0f);
  EXPECT_EQ(StoredFrom<float>(wave_type::kFloat32, 1e40), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(StoredFrom<float>(wave_type::kFloat32, kNaN)));
  // The bits are compared because -0.0 == 0.0 holds, and a lost sign would go unnoticed.
  EXPECT_EQ(std::bit_cast<uint64_t>(StoredFrom<double>(wave_type::kFloat64, -0.0)),
            std::bit_cast<uint64_t>(-0.0));
}

// The value is first truncated toward zero to 32 bits and then cut to its low bits. 300.7 becomes
// 300, which is 0x12C, and the low byte 0x2C is 44. 200 is 0xC8, which reads as -56 with a sign,
// and 70000 - 65536 leaves 4464.
TEST(SetNumericElement, SmallSignedIntegersKeepTheLowBitsOfA32BitTruncation) {
  EXPECT_EQ(StoredFrom<int8_t>(wave_type::kInt8, 300.7), 44);
  EXPECT_EQ(StoredFrom<int8_t>(wave_type::kInt8, -1.9), -1);
  EXPECT_EQ(StoredFrom<int8_t>(wave_type::kInt8, 200.0), -56);
  EXPECT_EQ(StoredFrom<int16_t>(wave_type::kInt16, 70000.0), 4464);
  // Truncation toward zero brings both of these values back into range, so the limits come from
  // the ordinary conversion and not from the out-of-range rule.
  EXPECT_EQ(StoredFrom<int32_t>(wave_type::kInt32, -2147483648.9), INT32_MIN);
  EXPECT_EQ(StoredFrom<int32_t>(wave_type::kInt32, 2147483647.9), INT32_MAX);
  // Outside the 32-bit range the truncation gives its minimum, whose low bits are zero.
  EXPECT_EQ(StoredFrom<int32_t>(wave_type::kInt32, 4294967296.0), INT32_MIN);
  // 4294967297 is 2^32 + 1. Cutting a 64-bit value would leave 1, but the 32-bit truncation gives
  // 0x80000000 first, whose low byte is 0.
  EXPECT_EQ(StoredFrom<int8_t>(wave_type::kInt8, 4294967297.0), 0);
  EXPECT_EQ(StoredFrom<int16_t>(wave_type::kInt16, kNaN), 0);
}

// Here the intermediate value has 64 bits, so negative input wraps: -1 has all bits set and gives
// 255, and -2.5 truncates to -2, or 65534 in 16 bits. 4294967299 is 2^32 + 3 and leaves 3, where
// the rule for the signed types would have left the minimum.
TEST(SetNumericElement, SmallUnsignedIntegersKeepTheLowBitsOfA64BitTruncation) {
  EXPECT_EQ(StoredFrom<uint8_t>(wave_type::kUInt8, -1.0), 255);
  EXPECT_EQ(StoredFrom<uint8_t>(wave_type::kUInt8, 256.0), 0);
  EXPECT_EQ(StoredFrom<uint8_t>(wave_type::kUInt8, 300.0), 44);
  EXPECT_EQ(StoredFrom<uint16_t>(wave_type::kUInt16, -2.5), 65534);
  EXPECT_EQ(StoredFrom<uint32_t>(wave_type::kUInt32, -1.0), UINT32_MAX);
  EXPECT_EQ(StoredFrom<uint32_t>(wave_type::kUInt32, 4294967299.0), 3u);
  EXPECT_EQ(StoredFrom<uint32_t>(wave_type::kUInt32, 4294967295.0), UINT32_MAX);
}

TEST(SetNumericElement, SixtyFourBitIntegersTruncate) {
  EXPECT_EQ(StoredFrom<int64_t>(wave_type::kInt64, -2.5), -2);
  // The literal itself cannot be held by a double and is already 9007199254740992 when it is
  // passed in. The loss happens before the write, not in it.
  EXPECT_EQ(StoredFrom<int64_t>(wave_type::kInt64, 9007199254740993.0), 9007199254740992);
  EXPECT_EQ(StoredFrom<int64_t>(wave_type::kInt64, -kTwoTo63), INT64_MIN);
  EXPECT_EQ(StoredFrom<uint64_t>(wave_type::kUInt64, 1.9), 1u);
  // Negative values wrap for uint64_t as well, while values from 2^63 up must keep their size. The
  // conversion therefore has to serve both the signed range and the upper half of the unsigned
  // one.
  EXPECT_EQ(StoredFrom<uint64_t>(wave_type::kUInt64, -1.0), UINT64_MAX);
  EXPECT_EQ(StoredFrom<uint64_t>(wave_type::kUInt64, kTwoTo63), uint64_t{1} << 63);
  // This is 2^64 - 2048, the largest double below 2^64. Doubles in this range are 2048 apart,
  // which is also why the next literal arrives as 12345678901234567168.
  EXPECT_EQ(StoredFrom<uint64_t>(wave_type::kUInt64, 18446744073709549568.0),
            18446744073709549568u);
  EXPECT_EQ(StoredFrom<uint64_t>(wave_type::kUInt64, 12345678901234567890.0),
            12345678901234567168u);
}

// Both parts follow the same rule for int16_t: 70000 becomes 4464 and -3.7 becomes -3. Point 2
// fills elements 4 and 5, so element 3, the second half of point 1, must keep its fill bytes.
TEST(SetNumericElement, ComplexPointsConvertBothParts) {
  InMemoryWave wave(wave_type::kInt16 + wave_type::kComplex, {3});
  const double pair[2] = {70000.0, -3.7};
  EXPECT_EQ(SetNumericElement(wave.Handle(), At({2}), pair), 0);
  EXPECT_EQ(wave.Element<int16_t>(4), 4464);
  EXPECT_EQ(wave.Element<int16_t>(5), -3);
  EXPECT_EQ(wave.Element<uint16_t>(3), 0xABAB) << "point 1 untouched";
}

TEST(NumericElementAccess, RefusesWavesWithoutNumbersInTheOrderOfTheChecks) {
  struct Case {
    WaveTypeCode type;
    ElementIndex index;
    int32_t code;
  };
  // The checks run in this order: text (412) and the host's own kinds (1252), then the index
  // (414), then types without a conversion (190). The first step compares the whole type code, so
  // text with the complex flag added is not taken for text and ends at 190.
  const Case cases[] = {
      {wave_type::kText, At({0}), 412},
      {wave_type::kText, At({5}), 412},  // the type is looked at before the index
      {wave_type::kHostKind256, At({0}), 1252},
      {wave_type::kHostKind16384, At({9}), 1252},
      {wave_type::kUnsigned, At({0}), 190},
      {wave_type::kUnsigned, At({9}), 414},  // unknown types are found only after the index
      {wave_type::kText + wave_type::kComplex, At({0}), 190},
      {wave_type::kHostKind256 + wave_type::kInt8, At({0}), 190},
      {wave_type::kFloat64, At({2}), 414},
  };
  // Reader and writer must agree on the code in each case. None of the cases succeeds, so the pair
  // is only there to be passed.
  for (const auto& c : cases) {
    InMemoryWave wave(c.type, {2});
    double pair[2] = {1.0, 2.0};
    EXPECT_EQ(GetNumericElement(wave.Handle(), c.index, pair), c.code) << c.type;
    EXPECT_EQ(SetNumericElement(wave.Handle(), c.index, pair), c.code) << c.type;
  }
}

// --- Typed accessors ---------------------------------------------------------------------

const Raised kReaderTypeRefused{
    10011, "ZEP Bug: Unsupported wave type or wave type and template type are not the same."};
// Apart from "input type" in place of "template type" this equals the readers' error. The two are
// kept apart so that a test notices if an accessor raises the other one's text.
const Raised kWriterTypeRefused{
    10011, "ZEP Bug: Unsupported wave type or wave type and input type are not the same."};

// For integers of 8, 16 and 32 bits only the width counts: the sign may differ, and the byte cases
// show that the complex flag is ignored too. float, double and the 64-bit integers need their own
// type, and a complex wave of that type is refused.
TEST(TypedElementAccess, WaveTestsOfEachElementType) {
  using namespace wave_type;
  EXPECT_TRUE(HoldsElementsOf<float>(kFloat32));
  EXPECT_FALSE(HoldsElementsOf<float>(kFloat32 + kComplex));
  EXPECT_FALSE(HoldsElementsOf<float>(kFloat64));
  EXPECT_TRUE(HoldsElementsOf<double>(kFloat64));
  EXPECT_FALSE(HoldsElementsOf<double>(kFloat64 + kComplex));
  for (WaveTypeCode t : {kInt8, kUInt8, kInt8 + kComplex, kUInt8 + kComplex}) {
    EXPECT_TRUE(HoldsElementsOf<int8_t>(t) && HoldsElementsOf<uint8_t>(t)) << t;
    EXPECT_FALSE(HoldsElementsOf<int16_t>(t) || HoldsElementsOf<int32_t>(t)) << t;
  }
  EXPECT_TRUE(HoldsElementsOf<uint16_t>(kInt16) && HoldsElementsOf<int16_t>(kUInt16));
  EXPECT_TRUE(HoldsElementsOf<uint32_t>(kInt32) && HoldsElementsOf<int32_t>(kUInt32));
  EXPECT_TRUE(HoldsElementsOf<int64_t>(kInt64));
  EXPECT_FALSE(HoldsElementsOf<int64_t>(kUInt64) || HoldsElementsOf<int64_t>(kInt64 + kComplex));
  EXPECT_TRUE(HoldsElementsOf<uint64_t>(kUInt64));
  EXPECT_FALSE(HoldsElementsOf<uint64_t>(kInt64));
  for (WaveTypeCode t : {kText, kHostKind256, kHostKind16384}) {
    EXPECT_FALSE(HoldsElementsOf<int8_t>(t) || HoldsElementsOf<int16_t>(t) ||
                 HoldsElementsOf<int32_t>(t) || HoldsElementsOf<float>(t) ||
                 HoldsElementsOf<double>(t) || HoldsElementsOf<int64_t>(t))
        << t;
  }
}

// The steps are: null wave (code 2), type test (10011), transfer (the code of the element access,
// with a text). An earlier step hides the later ones, so a wrong type together with a bad index
// reports the type.
TEST(TypedElementAccess, ChecksNullWaveThenTypeThenTransfer) {
  InMemoryWave doubles(wave_type::kFloat64, {2});
  InMemoryWave text(wave_type::kText, {2});
  EXPECT_EQ(RaisedBy([] { GetWaveElement<double>(nullptr, At({0})); }), (Raised{2, ""}));
  EXPECT_EQ(RaisedBy([] { SetWaveElement<int8_t>(nullptr, At({0}), 1); }), (Raised{2, ""}));
  EXPECT_EQ(RaisedBy([] { GetWaveElement<int64_t>(nullptr, At({0})); }), (Raised{2, ""}));
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<float>(doubles.Handle(), At({0})); }),
            kReaderTypeRefused);
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<float>(doubles.Handle(), At({0}), 1.0f); }),
            kWriterTypeRefused);
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<int64_t>(doubles.Handle(), At({0})); }),
            kReaderTypeRefused);
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<uint64_t>(doubles.Handle(), At({0}), 1u); }),
            kWriterTypeRefused);
  // The type test refuses a text wave before the transfer, so the 412 of the plain element access
  // is not seen here.
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<int32_t>(text.Handle(), At({0}), 1); }),
            kWriterTypeRefused);
  // A bad index fails only in the transfer, after the type test.
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<float>(doubles.Handle(), At({7}), 1.0f); }),
            kWriterTypeRefused);
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<double>(doubles.Handle(), At({7}), 1.0); }),
            (Raised{414, "Error writing values to numeric wave"}));
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<double>(doubles.Handle(), At({-1})); }),
            (Raised{414, "Error reading values from numeric wave"}));
  // The type test sees an 8-bit integer in this code and lets it pass, but the transfer knows no
  // such type. The error is therefore 190 with the transfer's text, not the type error.
  InMemoryWave odd(wave_type::kHostKind256 + wave_type::kInt8, {2});
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<uint8_t>(odd.Handle(), At({0})); }),
            (Raised{190, "Error reading values from numeric wave"}));
}

TEST(TypedElementAccess, TextAccessorsRefuseNullAndNumericWaves) {
  InMemoryWave doubles(wave_type::kFloat64, {2});
  EXPECT_EQ(RaisedBy([] { GetWaveElement<std::string>(nullptr, At({0})); }), (Raised{2, ""}));
  EXPECT_EQ(RaisedBy([] { SetWaveElement(nullptr, At({0}), "x"); }), (Raised{2, ""}));
  // The two texts differ: the reader's starts with "ZEP Bug: " and the writer's does not. They are
  // compared in full, so a change to either one shows up here.
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<std::string>(doubles.Handle(), At({0})); }),
            (Raised{10011, "ZEP Bug: Wave is not a text wave."}));
  EXPECT_EQ(RaisedBy([&] { SetWaveElement(doubles.Handle(), At({0}), std::string("x")); }),
            (Raised{10011, "Wave is not a text wave."}));
}

// The sign of the element type decides how the stored bits are read: the byte 200 is 200 - 256 =
// -56 as int8_t, and -1 in an int32 wave is 4294967295 as uint32_t.
TEST(TypedElementAccess, ReadersConvertTheRealPartToTheElementType) {
  InMemoryWave bytes(wave_type::kUInt8, {2});
  bytes.SetElement<uint8_t>(1, 200);
  EXPECT_EQ(GetWaveElement<uint8_t>(bytes.Handle(), At({1})), 200);
  EXPECT_EQ(GetWaveElement<int8_t>(bytes.Handle(), At({1})), -56);

  InMemoryWave words(wave_type::kInt32, {1});
  words.SetElement<int32_t>(0, -1);
  EXPECT_EQ(GetWaveElement<uint32_t>(words.Handle(), At({0})), UINT32_MAX);

  InMemoryWave floats(wave_type::kFloat32, {1});
  // 0.1f must come back unchanged even though float values travel as doubles, because each float
  // is exactly representable as a double.
  floats.SetElement<float>(0, 0.1f);
  EXPECT_EQ(GetWaveElement<float>(floats.Handle(), At({0})), 0.1f);

  InMemoryWave complexShorts(wave_type::kInt16 + wave_type::kComplex, {2});
  // Point 1 of the complex wave is elements 2 and 3. The accessor returns only the first of them
  // and drops the 4 without an error.
  complexShorts.SetElement<int16_t>(2, -9);
  complexShorts.SetElement<int16_t>(3, 4);
  EXPECT_EQ(GetWaveElement<int16_t>(complexShorts.Handle(), At({1})), -9);
}

TEST(TypedElementAccess, WritersStoreTheValueAsTheRealPart) {
  InMemoryWave complexShorts(wave_type::kInt16 + wave_type::kComplex, {2});
  // Writing one number to a complex point also sets its imaginary part, to 0. Element 3 held fill
  // bytes before, so the 0 comes from this write.
  SetWaveElement<int16_t>(complexShorts.Handle(), At({1}), -300);
  EXPECT_EQ(complexShorts.Element<int16_t>(2), -300);
  EXPECT_EQ(complexShorts.Element<int16_t>(3), 0);

  InMemoryWave bytes(wave_type::kUInt8, {2});
  SetWaveElement<int8_t>(bytes.Handle(), At({0}), -1);
  EXPECT_EQ(bytes.Element<uint8_t>(0), 255);
  SetWaveElement<uint8_t>(bytes.Handle(), At({1}), 200);
  EXPECT_EQ(bytes.Element<uint8_t>(1), 200);

  InMemoryWave grid(wave_type::kFloat64, {3, 2});
  SetWaveElement<double>(grid.Handle(), At({2, 1}), 6.25);
  EXPECT_EQ(grid.Element<double>(5), 6.25);
}

// --- NumericWaveView ---------------------------------------------------------------------

TEST(NumericWaveView, ResolvesTheShapeOnce) {
  // 3 * 2 * 2 gives 12 points. Point 11 is 2 + 3 * (1 + 2 * 1), hence the index (2, 1, 1) below.
  InMemoryWave wave(wave_type::kInt32, {3, 2, 2});
  const NumericWaveView view(wave.Handle());
  EXPECT_TRUE(view.InPlace());
  EXPECT_EQ(view.Type(), wave_type::kInt32);
  EXPECT_EQ(view.DimensionCount(), 3);
  EXPECT_EQ(view.PointCount(), 12);
  for (int64_t p = 0; p < 12; ++p) {
    // IndexOf and PointOf must undo each other for each point, since callers may go through a wave
    // by point number and address it by index.
    const ElementIndex index = view.IndexOf(p);
    int64_t back = -1;
    EXPECT_EQ(view.PointOf(index, back), 0);
    EXPECT_EQ(back, p);
  }
  EXPECT_EQ(view.IndexOf(11), At({2, 1, 1}));
  int64_t point = 0;
  // Each index is checked against its own dimension. Taken as a plain sum, (3, 0, 0) would be
  // point 3, which exists, but it is still refused.
  EXPECT_EQ(view.PointOf(At({3, 0, 0}), point), 414);

  // With no dimensions the product of the sizes would be 1; the view must report 0 points, so that
  // a loop over them does nothing.
  InMemoryWave empty(wave_type::kFloat64, {});
  EXPECT_EQ(NumericWaveView(empty.Handle()).PointCount(), 0);
  EXPECT_EQ(RaisedBy([] { NumericWaveView{nullptr}; }), (Raised{2, ""}));
}

TEST(NumericWaveView, ReadsAndWritesLikeTheTypedAccessors) {
  InMemoryWave wave(wave_type::kUInt16, {2, 2});
  const NumericWaveView view(wave.Handle());
  // SetAt and GetAt take a point number, Set and Get an index. In this 2 by 2 wave (0, 1) is point
  // 2 and (1, 1) is point 3, so the checks cross between the two ways.
  view.SetAt<int16_t>(3, -1);
  EXPECT_EQ(wave.Element<uint16_t>(3), 65535);
  view.Set<uint16_t>(At({0, 1}), 7);
  EXPECT_EQ(wave.Element<uint16_t>(2), 7);
  EXPECT_EQ(view.GetAt<int16_t>(3), -1);
  EXPECT_EQ(view.Get<uint16_t>(At({1, 1})), 65535);
  EXPECT_EQ(view.GetAt<uint16_t>(2), GetWaveElement<uint16_t>(wave.Handle(), At({0, 1})));

  // The element type is tested in the call and not when the view is made, so one view can serve
  // int16_t and uint16_t and still refuse float and int8_t.
  EXPECT_EQ(RaisedBy([&] { view.GetAt<float>(0); }), kReaderTypeRefused);
  EXPECT_EQ(RaisedBy([&] { view.SetAt<int8_t>(0, 1); }), kWriterTypeRefused);
  EXPECT_EQ(RaisedBy([&] { view.SetAt<uint16_t>(4, 1); }),
            (Raised{414, "Error writing values to numeric wave"}));
  EXPECT_EQ(RaisedBy([&] {
              view.Get<uint16_t>(At({0, 2}));
            }),
            (Raised{414, "Error reading values from numeric wave"}));
}

// 9007199254740993 is 2^53 + 1, which no double can hold. Getting it back unchanged shows that
// 64-bit elements do not pass through a double, unlike the smaller types.
TEST(NumericWaveView, SixtyFourBitIntegersAreExactInPlace) {
  InMemoryWave signedWave(wave_type::kInt64, {3});
  const NumericWaveView s(signedWave.Handle());
  s.SetAt<int64_t>(0, INT64_MIN);
  s.SetAt<int64_t>(1, 9007199254740993);
  s.Set<int64_t>(At({2}), -1);
  EXPECT_EQ(signedWave.Element<int64_t>(0), INT64_MIN);
  EXPECT_EQ(signedWave.Element<int64_t>(1), 9007199254740993);
  EXPECT_EQ(s.GetAt<int64_t>(1), 9007199254740993);
  EXPECT_EQ(s.Get<int64_t>(At({2})), -1);
  EXPECT_EQ(RaisedBy([&] { s.GetAt<int64_t>(3); }),
            (Raised{414, "Error reading values from INT64 wave"}));
  // For 64-bit integers the sign counts as well: an INT64 wave refuses uint64_t, although the
  // widths are the same.
  EXPECT_EQ(RaisedBy([&] { s.GetAt<uint64_t>(0); }), kReaderTypeRefused);

  InMemoryWave unsignedWave(wave_type::kUInt64, {2});
  const NumericWaveView u(unsignedWave.Handle());
  u.SetAt<uint64_t>(0, UINT64_MAX);
  // An odd number this close to 2^64 would be rounded to a multiple of 2048 if it went through a
  // double.
  u.SetAt<uint64_t>(1, 18446744073709551557u);
  EXPECT_EQ(unsignedWave.Element<uint64_t>(0), UINT64_MAX);
  EXPECT_EQ(u.GetAt<uint64_t>(1), 18446744073709551557u);
  EXPECT_EQ(RaisedBy([&] { u.SetAt<uint64_t>(2, 1); }),
            (Raised{414, "Error writing values to UINT64 wave"}));
}

// --- Destination waves: checks made before the host is asked -----------------------------

TEST(HandleDestWave, RefusesASizeVectorOfTheWrongLengthBeforeAskingTheHost) {
  DataFolderAndName destination{};
  bool called = false;
  // All three callbacks set the same flag, so one check at the end is enough to show that none of
  // them ran.
  const DestWaveCallbacks callbacks{[&](WaveHandle) { called = true; },
                                    [&](WaveHandle) {
                                      called = true;
                                      return wave_type::kFloat64;
                                    },
                                    [&](WaveHandle) { called = true; }};
  // The vector needs 11 entries, ten sizes and one more. 10 and 12 are the near misses on either
  // side, and an empty vector must be refused as well instead of being read.
  for (size_t length : {0u, 10u, 12u}) {
    const std::vector<int64_t> sizes(length, 0);
    EXPECT_EQ(RaisedBy([&] { HandleDestWave(1, destination, false, sizes, callbacks); }),
              (Raised{10004, "dims vector for HandleDestWave must have size MAX_DIMENSIONS + 1"}));
  }
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zep
