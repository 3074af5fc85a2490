// Nested JSON arrays into waves: the shape measurement, the positions of irregular arrays,
// the conversion warnings and their substitutes, and the depth limits of both walks.
#include "convert/json_to_wave.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "bridge/outputs.h"
#include "convert/array_shape.h"
#include "store/raised.h"
#include "waves/element_types.h"
#include "waves/in_memory_wave.h"
#include "waves/wave_types.h"
#include "zephost.h"

namespace zep {
namespace {

using testing::InMemoryWave;
using testing::RaisedBy;

// The fill as an operation runs it: the warnings it returns go to the message area unless
// quiet, also when the fill fails.
void FillAndPrint(bool quiet, const Json& value, WaveHandle wave, ElementIndex& index) {
  // Passing null for the list is how quiet works: the list stays empty, so neither loop has
  // anything to print.
  ConversionWarnings warnings;
  try {
    FillWaveFromArray(value, NumericWaveView(wave), 0, index, quiet ? nullptr : &warnings);
  } catch (...) {
    // The list dies with this frame once the exception is passed on, so the warnings gathered up
    // to the failure are printed first.
    for (const std::string& warning : warnings) PrintNotice(warning);
    throw;
  }
  for (const std::string& warning : warnings) PrintNotice(warning);
}

ArraySizeList ShapeOf(const char* text) {
  ArraySizeList sizes;
  MaxArraySize(Json::parse(text), 0, sizes);
  return sizes;
}

// Leaves count toward the length of the array that holds them. In [1, [2, [3, 4, 5]]] the outer
// array has 2 elements, the middle one 2 and the inner one 3, which gives {2, 2, 3}. An empty
// array still records its level, with length 0.
TEST(MaxArraySize, TakesTheLargestCountAtEachLevel) {
  EXPECT_EQ(ShapeOf("[[1, 2], [3]]"), (ArraySizeList{2, 2}));
  EXPECT_EQ(ShapeOf("[1, [2, [3, 4, 5]]]"), (ArraySizeList{2, 2, 3}));
  EXPECT_EQ(ShapeOf("[1, 2, 3]"), (ArraySizeList{3}));
  EXPECT_EQ(ShapeOf("[]"), (ArraySizeList{0}));
  EXPECT_EQ(ShapeOf("[[], []]"), (ArraySizeList{2, 0}));
  // A later, longer array at a level raises that level's maximum.
  EXPECT_EQ(ShapeOf("[[1], [[2]], [3, 4, 5], [[6, 7]]]"), (ArraySizeList{4, 3, 2}));
  // Arrays inside objects are not part of the shape.
  EXPECT_EQ(ShapeOf("[{\"a\": [1, 2, 3, 4]}]"), (ArraySizeList{1}));
}

// A value that is not an array leaves the list untouched, so an empty list means no array at all
// while {0} means an empty one.
TEST(MaxArraySize, RecordsNothingForValuesThatAreNotArrays) {
  for (const char* text : {"5", "null", "\"[1]\"", "{\"a\": [1]}"}) {
    EXPECT_TRUE(ShapeOf(text).empty()) << text;
  }
  // The measurement merges into what the list holds: of 7 and the measured 2 the larger stays. A
  // caller that wants one array's own shape has to start with an empty list, as ShapeOf does.
  ArraySizeList sizes{7};
  MaxArraySize(Json::parse("[1, 2]"), 0, sizes);
  EXPECT_EQ(sizes, (ArraySizeList{7})) << "an existing larger entry stays";
}

// The leaf count can be below the product of the sizes even when the flag is true: [[1, 2], [3]]
// measures 2 by 2 but has 3 leaves, so it takes both values to tell a full array from one with
// gaps. In [[1], [[2]]] just the 2 lies on the third and deepest level, while the 1 sits one level
// higher, which gives 1 and false. Objects, nulls and strings count as leaves, and without leaves
// the flag is true.
TEST(MeasureArray, TellsWhereTheLeavesLie) {
  struct Case {
    const char* json;
    ArraySizeList sizes;
    uint64_t deepestLeaves;
    bool leavesOnlyInDeepest;
  };
  for (const Case& c : {
           Case{"[[1, 2], [3, 4]]", {2, 2}, 4, true},
           Case{"[[1, 2], [3]]", {2, 2}, 3, true},
           Case{"[1, [2, 3]]", {2, 2}, 2, false},
           Case{"[[1], [[2]]]", {2, 1, 1}, 1, false},
           Case{"[[], []]", {2, 0}, 0, true},
           Case{"[]", {0}, 0, true},
           Case{"[{}, null, \"x\"]", {3}, 3, true},
       }) {
    const ArrayShape shape = MeasureArray(Json::parse(c.json));
    EXPECT_EQ(shape.sizes, c.sizes) << c.json;
    EXPECT_EQ(shape.deepestLeaves, c.deepestLeaves) << c.json;
    EXPECT_EQ(shape.leavesOnlyInDeepest, c.leavesOnlyInDeepest) << c.json;
  }
}

// A fixture with the host attached, so that warnings reach its message area.
class FillTest : public ::testing::Test {
 protected:
  // Attaching goes first and the clearing follows, so that whatever the attach leaves in the
  // history or the request counts does not show up in a test's results.
  void SetUp() override {
    host_.AttachModule(&ZEPMain);
    host_.ClearHistory();
    host_.ResetRequestCounts();
  }

  std::vector<std::string> NoticeTexts() const {
    std::vector<std::string> texts;
    for (const auto& notice : host_.Notices()) {
      EXPECT_EQ(notice.flags, 1) << notice.text;
      texts.push_back(notice.text);
    }
    return texts;
  }

  // Runs one fill from a zeroed index and checks that it is zero again afterwards. A walk that
  // left a position behind would make a caller reusing the vector start in the wrong place.
  static void Fill(const char* text, InMemoryWave& wave, bool quiet = false) {
    ElementIndex index{};
    FillAndPrint(quiet, Json::parse(text), wave.Handle(), index);
    EXPECT_EQ(index, ElementIndex{}) << "the walk leaves the index vector all zero";
  }

  zephost::Host host_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
void FillWith(InMemoryWave& wave, int64_t points, T value) {
  for (int64_t p = 0; p < points; ++p) wave.SetElement<T>(p, value);
}

TEST_F(FillTest, IrregularArraysLeaveUnreachedElementsAlone) {
  InMemoryWave shorter(wave_type::kFloat64, {2, 2});
  FillWith(shorter, 4, kNaN);
  Fill("[[1, 2], [3]]", shorter);
  // (i0, i1) is point i0 + 2 * i1.
  EXPECT_EQ(shorter.Element<double>(0), 1.0);
  EXPECT_EQ(shorter.Element<double>(2), 2.0);
  // The 3 is at (1, 0), which is point 1 + 2 * 0 = 1. Row 1 ends there, so (1, 1), point 3, keeps
  // its NaN.
  EXPECT_EQ(shorter.Element<double>(1), 3.0);
  EXPECT_TRUE(std::isnan(shorter.Element<double>(3)));

  // A leaf beside arrays goes to index 0 of the deeper dimension; (0, 1) is not written.
  InMemoryWave beside(wave_type::kInt32, {2, 2});
  // Integers have no NaN, so -7 marks the untouched elements; it does not occur in the input and
  // differs from the substitute 0.
  FillWith<int32_t>(beside, 4, -7);
  Fill("[1, [2, 3]]", beside);
  EXPECT_EQ(beside.Element<int32_t>(0), 1);
  EXPECT_EQ(beside.Element<int32_t>(1), 2);
  EXPECT_EQ(beside.Element<int32_t>(3), 3);
  EXPECT_EQ(beside.Element<int32_t>(2), -7);

  // An empty array writes nothing, and its siblings still advance.
  InMemoryWave empty(wave_type::kFloat64, {3, 2});
  // In a 3 by 2 wave (i0, i1) is point i0 + 3 * i1. The row [4, 5] has i0 = 1, so its elements
  // land on points 1 and 4.
  FillWith(empty, 6, kNaN);
  Fill("[[], [4, 5], []]", empty);
  EXPECT_EQ(empty.Element<double>(1), 4.0);
  EXPECT_EQ(empty.Element<double>(4), 5.0);
  for (int64_t p : {0, 2, 3, 5}) EXPECT_TRUE(std::isnan(empty.Element<double>(p))) << p;
  EXPECT_TRUE(NoticeTexts().empty());
}

TEST_F(FillTest, FourDimensionsRunFirstIndexFastest) {
  // The two middle dimensions have length 1, so (i0, 0, 0, i3) is point i0 + 2 * i3. The 2 at (0,
  // 0, 0, 1) lands on point 2 and the 4 at (1, 0, 0, 0) on point 1.
  InMemoryWave wave(wave_type::kInt16, {2, 1, 1, 3});
  Fill("[[[[1, 2, 3]]], [[[4, 5, 6]]]]", wave);
  const std::vector<int16_t> expected = {1, 4, 2, 5, 3, 6};
  for (int64_t p = 0; p < 6; ++p) EXPECT_EQ(wave.Element<int16_t>(p), expected[p]) << p;
}

// Integers out of range wrap to the low bits without a warning: 300 - 256 = 44, 200 - 256 = -56,
// and 2^64 - 1 read as a signed 64-bit value is -1. A float wave takes the nearest value instead,
// so 16777217, which is 2^24 + 1, becomes 2^24.
TEST_F(FillTest, IntegersAreNarrowedToTheElementWidth) {
  InMemoryWave u8(wave_type::kUInt8, {2});
  Fill("[300, 255]", u8);
  EXPECT_EQ(u8.Element<uint8_t>(0), 44);
  EXPECT_EQ(u8.Element<uint8_t>(1), 255);
  InMemoryWave i8(wave_type::kInt8, {2});
  Fill("[200, -1]", i8);
  EXPECT_EQ(i8.Element<int8_t>(0), -56);
  EXPECT_EQ(i8.Element<int8_t>(1), -1);
  InMemoryWave i64(wave_type::kInt64, {2});
  Fill("[18446744073709551615, -9223372036854775808]", i64);
  EXPECT_EQ(i64.Element<int64_t>(0), -1);
  EXPECT_EQ(i64.Element<int64_t>(1), std::numeric_limits<int64_t>::min());
  InMemoryWave u64(wave_type::kUInt64, {1});
  Fill("[18446744073709551615]", u64);
  EXPECT_EQ(u64.Element<uint64_t>(0), std::numeric_limits<uint64_t>::max());
  InMemoryWave f32(wave_type::kFloat32, {3});
  Fill("[0.1, 16777217, \"-Inf\"]", f32);
  EXPECT_EQ(f32.Element<float>(0), 0.1f);
  EXPECT_EQ(f32.Element<float>(1), 16777216.0f);
  EXPECT_EQ(f32.Element<float>(2), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(NoticeTexts().empty());
}

struct WarningCase {
  const char* name;
  const char* json;
  WaveTypeCode type;
  std::vector<double> elements;  // expected, in storage order; NaN compares as NaN
  std::vector<std::string> notices;
};

// Lets one list of expected doubles serve all element types. A double can lose low bits of 64-bit
// integers above 2^53, so expected values have to stay below that. The default branch is right for
// kUInt64 alone.
double ElementAsDouble(const InMemoryWave& wave, WaveTypeCode type, int64_t p) {
  switch (type) {
    case wave_type::kFloat32:
      return wave.Element<float>(p);
    case wave_type::kFloat64:
      return wave.Element<double>(p);
    case wave_type::kInt8:
      return wave.Element<int8_t>(p);
    case wave_type::kInt16:
      return wave.Element<int16_t>(p);
    case wave_type::kInt32:
      return wave.Element<int32_t>(p);
    case wave_type::kUInt8:
      return wave.Element<uint8_t>(p);
    case wave_type::kUInt16:
      return wave.Element<uint16_t>(p);
    case wave_type::kUInt32:
      return wave.Element<uint32_t>(p);
    case wave_type::kInt64:
      return static_cast<double>(wave.Element<int64_t>(p));
    default:
      return static_cast<double>(wave.Element<uint64_t>(p));
  }
}

const WarningCase kWarningCases[] = {
    {"SignedIntoUnsigned",
     "[-1, 2]",
     wave_type::kUInt8,
     {0, 2},
     {"Warning: Attempt to convert signed integer to unsigned integer at array position "
      "[0, 0, 0, 0], put 0 instead in wave. Found: -1\n\r"}},
    {"SignedIntoUnsigned64",
     "[7, -5]",
     wave_type::kUInt64,
     {7, 0},
     {"Warning: Attempt to convert signed integer to unsigned integer at array position "
      "[1, 0, 0, 0], put 0 instead in wave. Found: -5\n\r"}},
    {"FloatIntoInteger",
     "[1.5]",
     wave_type::kInt32,
     {0},
     {"Warning: Attempt to read floating point value to integer at array position "
      "[0, 0, 0, 0], put 0 instead in wave. Found: 1.5\n\r"}},
    {"IntegralFloatIntoInteger",
     "[[1, 2], [3, 2.0]]",
     wave_type::kInt8,
     {1, 3, 2, 0},
     {"Warning: Attempt to read floating point value to integer at array position "
      "[1, 1, 0, 0], put 0 instead in wave. Found: 2\n\r"}},
    {"StringIntoFloat",
     "[\"abc\", \"1.5\"]",
     wave_type::kFloat64,
     {kNaN, 1.5},
     {"Warning: Can not convert string to number at array position [0, 0, 0, 0], put NaN "
      "instead in wave. Found string: abc\r"}},
    {"StringIntoInteger",
     "[\"7\", 8]",
     wave_type::kInt32,
     {0, 8},
     {"Warning: Can not convert string to number at array position [0, 0, 0, 0], put NaN "
      "instead in wave. Found string: 7\r"}},
    {"ObjectDeeper",
     "[[1], [2, {}]]",
     wave_type::kFloat32,
     {1, 2, kNaN, kNaN},
     {"Warning: Can not convert object to number at array position [1, 1, 0, 0], put NaN "
      "instead in wave.\r"}},
    {"NullAndBooleans", "[null, true, false]", wave_type::kInt16, {0, 1, 0}, {}},
    {"NullIntoFloat", "[null, true]", wave_type::kFloat64, {kNaN, 1}, {}},
    {"EveryRefusalGoesOn",
     "[{}, 1.25, -3, \"x\"]",
     wave_type::kUInt16,
     {0, 0, 0, 0},
     {"Warning: Can not convert object to number at array position [0, 0, 0, 0], put NaN "
      "instead in wave.\r",
      "Warning: Attempt to read floating point value to integer at array position "
      "[1, 0, 0, 0], put 0 instead in wave. Found: 1.25\n\r",
      "Warning: Attempt to convert signed integer to unsigned integer at array position "
      "[2, 0, 0, 0], put 0 instead in wave. Found: -3\n\r",
      "Warning: Can not convert string to number at array position [3, 0, 0, 0], put NaN "
      "instead in wave. Found string: x\r"}},
};

class WarningTest : public FillTest, public ::testing::WithParamInterface<WarningCase> {
 protected:
  void Check(bool quiet) {
    const WarningCase& c = GetParam();
    ArraySizeList shape;
    const Json value = Json::parse(c.json);
    MaxArraySize(value, 0, shape);
    InMemoryWave wave(c.type, {static_cast<int64_t>(shape.at(0)),
                               static_cast<int64_t>(shape.size() > 1 ? shape[1] : 1)});
    const bool isFloat = c.type == wave_type::kFloat32 || c.type == wave_type::kFloat64;
    for (int64_t p = 0; p < static_cast<int64_t>(c.elements.size()); ++p) {
      // Float waves start as NaN and integer waves as 0, so elements the walk does not reach have
      // a defined expected value. The table has to list one element for each point of the wave, as
      // the list's size bounds these writes.
      if (c.type == wave_type::kFloat32) wave.SetElement<float>(p, NAN);
      if (c.type == wave_type::kFloat64) wave.SetElement<double>(p, kNaN);
    }
    if (!isFloat) {
      std::memset(wave.Data(), 0,
                  static_cast<size_t>(testing::ElementBytesOf(c.type)) * c.elements.size());
    }
    ElementIndex index{};
    FillAndPrint(quiet, value, wave.Handle(), index);
    for (int64_t p = 0; p < static_cast<int64_t>(c.elements.size()); ++p) {
      const double got = ElementAsDouble(wave, c.type, p);
      // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
      if (std::isnan(c.elements[p])) {
        EXPECT_TRUE(std::isnan(got)) << "point " << p << " holds " << got;
      } else {
        EXPECT_EQ(got, c.elements[p]) << "point " << p;
      }
    }
  }
};

TEST_P(WarningTest, PrintsEachRefusalAndWritesTheSubstitute) {
  Check(false);
  EXPECT_EQ(NoticeTexts(), GetParam().notices);
}

TEST_P(WarningTest, QuietGivesTheSameContentsAndPrintsNothing) {
  Check(true);
  EXPECT_TRUE(NoticeTexts().empty());
}

// GoogleTest builds the test names from this, so names in the table have to be unique and free of
// spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<WarningCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningTest, ::testing::ValuesIn(kWarningCases), CaseName);

TEST_F(FillTest, ConversionOfOneElementReportsThePositionItIsGiven) {
  // The index vector has more entries than a warning shows: of 3, 1, 4, 1, 5 the texts below print
  // the first four.
  const ElementIndex at = testing::At({3, 1, 4, 1, 5});
  ConversionWarnings warnings;
  EXPECT_EQ(JsonToWaveElement<uint32_t>(Json(-2), at, &warnings), 0u);
  EXPECT_TRUE(std::isnan(JsonToWaveElement<float>(Json::array(), at, &warnings)));
  EXPECT_EQ(JsonToWaveElement<int64_t>(Json("9"), at, nullptr), 0);
  for (const std::string& warning : warnings) PrintNotice(warning);
  EXPECT_EQ(NoticeTexts(),
            (std::vector<std::string>{
                "Warning: Attempt to convert signed integer to unsigned integer at array "
                "position [3, 1, 4, 1], put 0 instead in wave. Found: -2\n\r",
                "Warning: Can not convert array to number at array position [3, 1, 4, 1], put "
                "NaN instead in wave.\r"}));
}

// One request per element would mean 60000 of them on a 300 by 200 wave. The leaves are all
// floating-point values, so the integer waves take the refusal path, which must do without the
// host as well.
TEST_F(FillTest, NumericFillOnTheKnownLayoutAsksTheHostNothing) {
  Json rows = Json::array();
  for (int r = 0; r < 300; ++r) {
    Json row = Json::array();
    for (int c = 0; c < 200; ++c) row.push_back(r * 0.5 + c);
    rows.push_back(std::move(row));
  }
  for (WaveTypeCode type : {wave_type::kFloat64, wave_type::kInt64, wave_type::kUInt64}) {
    InMemoryWave wave(type, {300, 200});
    // Reset after the wave is built, so that the count covers the view and the fill alone.
    host_.ResetRequestCounts();
    ElementIndex index{};
    FillAndPrint(true, rows, wave.Handle(), index);
    EXPECT_TRUE(host_.RequestCounts().empty()) << "type " << type;
  }
  InMemoryWave wave(wave_type::kFloat64, {300, 200});
  ElementIndex index{};
  FillAndPrint(true, rows, wave.Handle(), index);
  // The last point, 299 + 300 * 199 = 59999, is row 299, column 199 and holds 149.5 + 199 = 348.5.
  EXPECT_EQ(wave.Element<double>(299 + 300 * 199), 299 * 0.5 + 199);
}

TEST_F(FillTest, FailuresStopTheWalk) {
  InMemoryWave wave(wave_type::kFloat64, {1});
  ElementIndex index{};
  const std::string tooDeep(11, '[');
  EXPECT_EQ(RaisedBy([&] {
              FillAndPrint(true, Json::parse(tooDeep + std::string(11, ']')), wave.Handle(), index);
            }),
            (testing::Raised{10011, "Array has more dimensions than Orvan Pro supports"}));
  // Ten levels of arrays are the most an index vector can follow.
  index = {};
  // The wave has a single point, yet ten levels can address it because the index is 0 at each of
  // them.
  FillAndPrint(true, Json::parse("[[[[[[[[[[6]]]]]]]]]]"), wave.Handle(), index);
  EXPECT_EQ(wave.Element<double>(0), 6.0);
}

std::string Nested(std::size_t depth) {
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

using zeptest::OnSmallStack;

TEST_F(FillTest, BothWalksRunAtTheDepthLimitOnASmallStack) {
  // Parsed before the small stack is entered, so that just the two walks are put to the test
  // there.
  const Json deepest = Json::parse(Nested(kMaxNestingDepth));
  ArraySizeList sizes;
  testing::Raised fillRaised;
  InMemoryWave wave(wave_type::kFloat64, {1});
  OnSmallStack([&] {
    MaxArraySize(deepest, 0, sizes);
    ElementIndex index{};
    fillRaised = RaisedBy([&] { FillAndPrint(true, deepest, wave.Handle(), index); });
  });
  // The measurement follows all levels without raising, while the fill gives up at its own limit
  // of ten. The error expected next thus relies on kMaxNestingDepth being above ten.
  EXPECT_EQ(sizes, ArraySizeList(kMaxNestingDepth, 1));
  EXPECT_EQ(fillRaised,
            (testing::Raised{10011, "Array has more dimensions than Orvan Pro supports"}));
}

}  // namespace
}  // namespace zep

namespace zep {
namespace {

// The in-place fill converts the common leaves itself; it must store the very bits, and give
// the very warnings, of the general conversion, for every leaf kind into every element type.
TEST_F(FillTest, InPlaceFillStoresWhatTheGeneralConversionGives) {
  // Many values sit around the limits of the element types: 200 and -129 do not fit int8, 65536
  // needs 17 bits, 4294967297 is 2^32 + 1, 9223372036854775808 is 2^63, and 1e300 is too large for
  // a float.
  const char* const leaves[] = {"0",
                                "-1",
                                "1",
                                "200",
                                "-129",
                                "65536",
                                "4294967297",
                                "9223372036854775808",
                                "18446744073709551615",
                                "-9223372036854775808",
                                "1.5",
                                "-0.0",
                                "1e300",
                                "16777217",
                                "3.4028235e38",
                                "null",
                                "true",
                                "false",
                                "\"2.5\"",
                                "\"x\"",
                                "{}"};
  for (const WaveTypeCode type :
       {wave_type::kFloat32, wave_type::kFloat64, wave_type::kInt8, wave_type::kInt16,
        wave_type::kInt32, wave_type::kInt64, wave_type::kUInt8, wave_type::kUInt16,
        wave_type::kUInt32, wave_type::kUInt64}) {
    for (const char* leaf : leaves) {
      // Turns the type code, known at run time, into a T that the templates below can use.
      VisitNumericType(
          type,
          [&](auto tag) {
            using T = typename decltype(tag)::Type;
            const Json value = Json::parse(leaf);
            ConversionWarnings general;
            // The position is all zero, like that of the only element in the filled array, so the
            // two warning texts can match word for word.
            const T expected = JsonToWaveElement<T>(value, ElementIndex{}, &general);
            InMemoryWave wave(type, {1});
            ConversionWarnings filled;
            ElementIndex index{};
            FillWaveFromArray(Json::array({value}), NumericWaveView(wave.Handle()), 0, index,
                              &filled);
            const T stored = wave.Element<T>(0);
            using Bits = std::array<unsigned char, sizeof(T)>;
            // Compared as bytes, since == would call two NaNs different and would not tell -0.0
            // from 0.0.
            EXPECT_EQ(std::bit_cast<Bits>(stored), std::bit_cast<Bits>(expected))
                << type << " " << leaf;
            EXPECT_EQ(filled, general) << type << " " << leaf;
          },
          [] {});
    }
  }
}

}  // namespace
}  // namespace zep
