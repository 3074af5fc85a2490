// Waves into nested JSON arrays: the JSON kind of every element type, exact widening of
// float32, and the fast path that reads a wave of the known layout without a host request
// per element.
#include "convert/wave_to_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <utility>

#include "convert/numbers.h"
#include "store/document_store.h"
#include "store/raised.h"
#include "waves/in_memory_wave.h"
#include "waves/wave_queries.h"
#include "waves/wave_types.h"
#include "zephost.h"

namespace zep {
namespace {

using testing::InMemoryWave;
using testing::RaisedBy;

// Starts from an empty array because FillArrayFromWave appends to the value it is given. The
// default significance leaves elements unrounded.
Json ArrayOf(InMemoryWave& wave, int32_t significance = NoSignificance) {
  Json array(Json::value_t::array);
  FillArrayFromWave(array, NumericWaveView(wave.Handle()), significance);
  return array;
}

TEST(FillArrayFromWave, IntegerKindsFollowTheWaveType) {
  InMemoryWave i8(wave_type::kInt8, {2});
  i8.SetElement<int8_t>(0, -5);
  i8.SetElement<int8_t>(1, 127);
  const Json signedArray = ArrayOf(i8);
  // is_number_integer() is also true for unsigned numbers, so the second half of the check is what
  // pins the signed kind.
  EXPECT_TRUE(signedArray[0].is_number_integer() && !signedArray[0].is_number_unsigned());
  EXPECT_TRUE(signedArray[1].is_number_integer() && !signedArray[1].is_number_unsigned())
      << "a positive element of a signed wave stays of signed kind";
  // Json compares numbers of different integer kinds by value: the parsed 127 is unsigned and
  // still equals the signed element. This line therefore checks values only, and the kinds need
  // the checks above.
  EXPECT_EQ(signedArray, Json::parse("[-5, 127]"));

  InMemoryWave u16(wave_type::kUInt16, {1});
  u16.SetElement<uint16_t>(0, 65535);
  EXPECT_TRUE(ArrayOf(u16)[0].is_number_unsigned());

  InMemoryWave i64(wave_type::kInt64, {2});
  i64.SetElement<int64_t>(0, std::numeric_limits<int64_t>::min());
  // This is 2^53 + 1. A detour through double would give 9007199254740992, so the exact comparison
  // below shows that the element stays an integer all the way.
  i64.SetElement<int64_t>(1, 9007199254740993);  // not a double
  const Json wide = ArrayOf(i64);
  EXPECT_EQ(wide[0].get<int64_t>(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(wide[1].get<int64_t>(), 9007199254740993);
  EXPECT_FALSE(wide[1].is_number_unsigned());

  InMemoryWave u64(wave_type::kUInt64, {1});
  // The largest uint64 does not fit int64, so storing it with the signed kind would lose the
  // value.
  u64.SetElement<uint64_t>(0, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ArrayOf(u64)[0].get<uint64_t>(), std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(ArrayOf(u64)[0].is_number_unsigned());
}

TEST(FillArrayFromWave, Float32IsWidenedExactlyAndRoundedInItsOwnPrecision) {
  InMemoryWave f32(wave_type::kFloat32, {3});
  f32.SetElement<float>(0, 0.1f);
  f32.SetElement<float>(1, 3.14159f);
  f32.SetElement<float>(2, std::numeric_limits<float>::quiet_NaN());
  // Significance 6 turns 0.1f into the text 1.000000e-01, which reads back as the double 0.1. Only
  // narrowing that to float and widening it again gives 0.1f once more, so both passes expect the
  // same element.
  for (const int32_t significance : {NoSignificance, 6}) {
    const Json array = ArrayOf(f32, significance);
    EXPECT_TRUE(array[0].is_number_float());
    EXPECT_EQ(array[0].get<double>(), static_cast<double>(0.1f)) << significance;
    EXPECT_EQ(array[2], "NaN");
  }
  // Significance counts the digits after the first: 3.14159f becomes 3.14e+00 at 2. The expected
  // value is the float nearest to 3.14, widened, and not the double 3.14.
  EXPECT_EQ(ArrayOf(f32, 2)[1].get<double>(), static_cast<double>(3.14f));
}

TEST(FillArrayFromWave, Float64NonFiniteAsTextAndRoundingFailures) {
  InMemoryWave f64(wave_type::kFloat64, {4});
  f64.SetElement<double>(0, 1.5);
  f64.SetElement<double>(1, -std::numeric_limits<double>::infinity());
  f64.SetElement<double>(2, std::numeric_limits<double>::infinity());
  f64.SetElement<double>(3, -0.0);
  const Json array = ArrayOf(f64, 0);
  // One digit is kept at significance 0, so the tie 1.5 goes to the even digit and gives 2.0. The
  // infinities have no JSON number and become text.
  EXPECT_EQ(array, Json::parse("[2.0, \"-Inf\", \"Inf\", -0.0]"));
  // -0.0 == 0.0 holds, so the comparison above would also pass if the sign were lost.
  EXPECT_TRUE(std::signbit(array[3].get<double>()));

  // The largest double rounded to one digit does not read back: the fill stops there, with
  // what it had appended, which is why its callers build the arrays aside.
  InMemoryWave huge(wave_type::kFloat64, {3});
  huge.SetElement<double>(0, 1.0);
  huge.SetElement<double>(1, std::numeric_limits<double>::max());
  huge.SetElement<double>(2, 2.0);
  Json partial(Json::value_t::array);
  EXPECT_EQ(RaisedBy([&] { FillArrayFromWave(partial, NumericWaveView(huge.Handle()), 0); }),
            (testing::Raised{ERR_CONVERSION,
                             "Error on precision cut string reconversion to floating point with "
                             "significance 0 and value 1.7976931348623157e+308: 2e+308"}));
  // Only the element before the failing one is there; the 2.0 after it was never reached.
  EXPECT_EQ(partial, Json::parse("[1.0]"));
}

TEST(FillArrayFromWave, NestsRowsOutsideWhateverTheStorageOrder) {
  InMemoryWave wave(wave_type::kInt32, {2, 3, 1, 2});
  // Point i0 + 2 * (i1 + 3 * (i2 + 1 * i3)) holds 1000 * i0 + 100 * i1 + i3.
  for (int64_t i3 = 0; i3 < 2; ++i3) {
    for (int64_t i1 = 0; i1 < 3; ++i1) {
      for (int64_t i0 = 0; i0 < 2; ++i0) {
        // Dimension 2 has size 1, so i2 is always 0 and its term drops out. With i0 = 1, i1 = 2,
        // i3 = 1 the point is 1 + 2 * (2 + 3) = 11 and holds 1201, which must come out at
        // array[1][2][0][1].
        wave.SetElement<int32_t>(i0 + 2 * (i1 + 3 * i3),
                                 static_cast<int32_t>(1000 * i0 + 100 * i1 + i3));
      }
    }
  }
  const Json array = ArrayOf(wave);
  ASSERT_EQ(array.size(), 2u);
  for (int i0 = 0; i0 < 2; ++i0) {
    ASSERT_EQ(array[i0].size(), 3u);
    for (int i1 = 0; i1 < 3; ++i1) {
      ASSERT_EQ(array[i0][i1].size(), 1u);
      // The innermost array runs over i3, whose two values lie 2 * 3 = 6 points apart in storage.
      EXPECT_EQ(array[i0][i1][0], Json::parse(fmt::format("[{}, {}]", 1000 * i0 + 100 * i1,
                                                          1000 * i0 + 100 * i1 + 1)));
    }
  }
}

// The JSON value reached by `indices` in turn.
const Json& At(const Json& array, const std::vector<int64_t>& indices) {
  // at() throws when an index lies outside its array, so a missing element fails the test instead
  // of being read out of bounds. The result points into `array`, which must outlive it.
  const Json* value = &array;
  for (const int64_t i : indices) value = &value->at(static_cast<std::size_t>(i));
  return *value;
}

TEST(FillArrayFromWave, EveryShapeAndTypeNestsByIndexNotByStorage) {
  struct Case {
    WaveTypeCode type;
    std::vector<int64_t> sizes;
    int32_t significance;
  };
  // Sizes of 1 in first and last place and a single dimension are included, where swapped nesting
  // or a dropped level would show.
  const Case cases[] = {
      {wave_type::kFloat64, {3, 2}, NoSignificance},
      {wave_type::kFloat64, {3, 2}, 6},
      {wave_type::kFloat32, {2, 3, 4}, NoSignificance},
      {wave_type::kUInt8, {1, 5}, NoSignificance},
      {wave_type::kInt64, {5, 1}, NoSignificance},
      {wave_type::kInt16, {2, 2, 2, 2}, NoSignificance},
      {wave_type::kUInt64, {4}, NoSignificance},
  };
  for (const Case& c : cases) {
    InMemoryWave wave(c.type, c.sizes);
    int64_t points = 1;
    for (const int64_t size : c.sizes) points *= size;
    // Point p holds p + 1: the element at indices (i0, i1, ...) must be 1 + i0 + n0 * (i1 + ...).
    for (int64_t p = 0; p < points; ++p) {
      // The largest case has 2 * 3 * 4 = 24 points, so p + 1 fits every element type, is exact in
      // float and is not changed by rounding at significance 6.
      const auto value = static_cast<double>(p + 1);
      switch (c.type) {
        case wave_type::kFloat64:
          wave.SetElement<double>(p, value);
          break;
        case wave_type::kFloat32:
          wave.SetElement<float>(p, static_cast<float>(value));
          break;
        case wave_type::kUInt8:
          wave.SetElement<uint8_t>(p, static_cast<uint8_t>(p + 1));
          break;
        case wave_type::kInt64:
          wave.SetElement<int64_t>(p, p + 1);
          break;
        case wave_type::kInt16:
          wave.SetElement<int16_t>(p, static_cast<int16_t>(p + 1));
          break;
        // Stands for kUInt64, the one type in the table without a label of its own. A new type in
        // the table needs its own label, or its elements are written as uint64.
        default:
          wave.SetElement<uint64_t>(p, static_cast<uint64_t>(p + 1));
          break;
      }
    }
    const Json array = ArrayOf(wave, c.significance);
    for (int64_t p = 0; p < points; ++p) {
      std::vector<int64_t> indices;
      int64_t rest = p;
      for (const int64_t size : c.sizes) {
        // Takes the point apart with the first dimension varying fastest. For sizes {3, 2}, point
        // 4 gives 4 % 3 = 1 and then 1 % 2 = 1, so array[1][1] must be 5.
        indices.push_back(rest % size);
        rest /= size;
      }
      const Json& element = At(array, indices);
      EXPECT_EQ(element.get<double>(), static_cast<double>(p + 1)) << c.type << " point " << p;
    }
    // The walk over the points would not notice surplus rows at the end; the size does.
    EXPECT_EQ(array.size(), static_cast<std::size_t>(c.sizes[0])) << c.type;
  }
}

TEST(FillArrayFromWave, KindsWithoutNumbersKeepTheNestingOnly) {
  for (const WaveTypeCode type :
       {wave_type::kHostKind256, wave_type::kHostKind16384, wave_type::kUnsigned}) {
    InMemoryWave wave(type, {2, 3});
    // The two rows of the first dimension are built, but the three elements of each are left out.
    EXPECT_EQ(ArrayOf(wave), Json::parse("[[], []]")) << type;
  }
}

// Through the host: with the known layout a numeric wave costs no request per element; with
// the other layout every element is one request.
class WaveRequestsTest : public ::testing::TestWithParam<zephost::WaveLayout> {};

TEST_P(WaveRequestsTest, NumericElementsAreReadInPlaceOnlyWithTheKnownLayout) {
  zephost::HostSettings settings;
  settings.waveLayout = GetParam();
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  // The document store is shared by the whole process, so documents left by earlier tests are
  // dropped first.
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"[]\""), 0);
  const std::string id = fmt::format("{}", *host.GetNumber("V_Value"));
  ASSERT_EQ(host.Run("make /T=f64 /N=(20,5) f = {1, 2, 3}"), 0);
  ASSERT_EQ(host.Run("make /T=i64 /N=(4,5) l"), 0);
  ASSERT_EQ(host.Run("make /T=u64 /N=7 u"), 0);
  const bool fast = GetParam() == zephost::WaveLayout::kFast;

  // The counts run on through the three commands. That is fine because each element type is
  // counted under its own request number: 87 for f, 293 for l, 295 for u.
  host.ResetRequestCounts();
  ASSERT_EQ(host.Run("JSONZEP_AddValue /WAVE=f /S=3 " + id + ", \"\""), 0);
  // The wave has 20 * 5 = 100 points, although make lists only three values. /S=3 shows that
  // rounding does not bring the requests back.
  EXPECT_EQ(host.RequestCount(87), fast ? 0 : 100);
  ASSERT_EQ(host.Run("JSONZEP_AddValue /WAVE=l " + id + ", \"\""), 0);
  EXPECT_EQ(host.RequestCount(293), fast ? 0 : 20);
  ASSERT_EQ(host.Run("JSONZEP_AddValue /WAVE=u " + id + ", \"\""), 0);
  EXPECT_EQ(host.RequestCount(295), fast ? 0 : 7);
  if (fast) {
    for (const int32_t query : {34, 37, 78}) EXPECT_EQ(host.RequestCount(query), 0) << query;
  }
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
  host.Run("JSONZEP_Release /A");
}

// Only with the requests layout can a numeric element read fail; half way through a wave it
// leaves the document exactly as it was, the member that /O replaces included.
TEST(WaveReadFailure, LeavesNoPartialArrays) {
  zephost::HostSettings settings;
  settings.waveLayout = zephost::WaveLayout::kRequests;
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  // The three paths used below meet an array at /a, a number at /b and no member at /c.
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": [1], \\\"b\\\": 2}\""), 0);
  const double id = *host.GetNumber("V_Value");
  const std::string idText = fmt::format("{}", id);
  ASSERT_EQ(host.Run("make /T=i16 /N=(3,4) w"), 0);
  DocumentStore& store = DocumentStore::Instance();
  // A copy of the whole document, compared with the live one after each failure.
  const Json before = std::as_const(store).DocumentAt(store.FindDocument(id));
  for (const char* command : {"JSONZEP_AddValue /WAVE=w ", "JSONZEP_AddValue /O /WAVE=w "}) {
    for (const char* path : {"\"/a\"", "\"/b\"", "\"/c\""}) {
      // The seventh element read is refused, so six of the twelve have been converted by then.
      host.FailRequest(87, 7);
      const int code = host.Run(std::string(command) + idText + ", " + path);
      // The command refused for an existing member may never reach the seventh read; without this
      // the fault would wait for a later command.
      host.CancelFaults();
      // Without /O the number at /b may not be replaced, so this pair ends with its own code. The
      // array at /a takes the new value even without /O and does get as far as reading the wave.
      if (std::string(command).find("/O") == std::string::npos && std::string(path) == "\"/b\"") {
        EXPECT_EQ(code, ERR_MEMBER_EXISTS);
        continue;
      }
      EXPECT_EQ(code, zephost::kRefused) << command << path;
      EXPECT_EQ(host.Notices().back().text, "Error reading values from numeric wave\r");
      EXPECT_EQ(std::as_const(store).DocumentAt(store.FindDocument(id)), before) << command << path;
    }
  }
  EXPECT_EQ(host.LiveHandles(), 0u);
  host.Run("JSONZEP_Release /A");
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, WaveRequestsTest,
                         ::testing::Values(zephost::WaveLayout::kFast,
                                           zephost::WaveLayout::kRequests));

}  // namespace
}  // namespace zep
