// The table of element types: every rule that depends on the element type is read from it,
// so a wrong row would be wrong everywhere at once. The host's codes are written out here
// once more, literally, as the host defines them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "waves/element_types.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

static_assert(kWaveTypeOf<float> == 2 && kWaveTypeOf<double> == 4);
static_assert(kWaveTypeOf<int8_t> == 8 && kWaveTypeOf<int16_t> == 16 &&
              kWaveTypeOf<int32_t> == 32 && kWaveTypeOf<int64_t> == 128);
static_assert(kWaveTypeOf<uint8_t> == 72 && kWaveTypeOf<uint16_t> == 80 &&
              kWaveTypeOf<uint32_t> == 96 && kWaveTypeOf<uint64_t> == 192);
// Types without a row are no element types, whatever their size and sign.
static_assert(!NumericElement<char> && !NumericElement<bool> && !NumericElement<long double>);

struct Row {
  WaveTypeCode code;
  const std::type_info* type;
  std::string name;
};

std::vector<Row> TableRows() {
  std::vector<Row> rows;
#define ZEP_TEST_ROW(code, T, name) rows.push_back({code, &typeid(T), name});
  ZEP_ELEMENT_TYPES(ZEP_TEST_ROW)
#undef ZEP_TEST_ROW
  return rows;
}

TEST(ElementTable, EachCodeVisitsItsTypeAndBack) {
  const std::vector<Row> rows = TableRows();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    const std::type_info* visited = nullptr;
    WaveTypeCode back = -1;
    VisitNumericType(
        row.code,
        [&](auto tag) {
          using T = typename decltype(tag)::Type;
          visited = &typeid(T);
          back = kWaveTypeOf<T>;
          EXPECT_EQ(std::string(kElementName<T>), row.name);
        },
        [] {});
    ASSERT_NE(visited, nullptr) << row.name;
    EXPECT_EQ(*visited, *row.type) << row.name;
    EXPECT_EQ(back, row.code) << row.name;
    EXPECT_TRUE(IsRealNumericType(row.code)) << row.name;
  }
}

TEST(ElementTable, CodesWithoutARowAreNotRealNumericTypes) {
  using namespace wave_type;
  for (const WaveTypeCode code :
       {kText, kComplex, kFloat32 + kComplex, kFloat64 + kComplex, kInt8 + kComplex,
        kUInt64 + kComplex, kUnsigned, kHostKind256, kHostKind16384, 1024, -1}) {
    bool visited = false;
    const bool otherwise = VisitNumericType(
        code, [&](auto) { return visited = true; }, [] { return true; });
    EXPECT_TRUE(otherwise && !visited) << code;
    EXPECT_FALSE(IsRealNumericType(code)) << code;
  }
}

TEST(ElementTable, OnlyTheSixtyFourBitIntegersTravelByTheirOwnRequests) {
  static_assert(kTravelsAsDouble<float> && kTravelsAsDouble<double>);
  static_assert(kTravelsAsDouble<int8_t> && kTravelsAsDouble<uint8_t>);
  static_assert(kTravelsAsDouble<int16_t> && kTravelsAsDouble<uint16_t>);
  static_assert(kTravelsAsDouble<int32_t> && kTravelsAsDouble<uint32_t>);
  static_assert(!kTravelsAsDouble<int64_t> && !kTravelsAsDouble<uint64_t>);
  EXPECT_STREQ(kElementName<int64_t>, "INT64");
  EXPECT_STREQ(kElementName<uint64_t>, "UINT64");
}

}  // namespace
}  // namespace zep
