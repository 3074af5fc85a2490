// The arithmetic of points: every conversion between element indices and points, in the
// fills, the reads and the single accesses, is the shape's.
#include "waves/wave_shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "waves/in_memory_wave.h"

namespace zep {
namespace {

using testing::At;

WaveShape ShapeOf(int32_t count, std::initializer_list<int64_t> sizes) {
  DimensionSizes all{};
  int32_t d = 0;
  for (int64_t size : sizes) all[d++] = size;
  return WaveShape(count, all.data());
}

TEST(WaveShape, StridesAndPointCountFollowTheDimensionsInUse) {
  struct Case {
    int32_t count;
    std::initializer_list<int64_t> sizes;
    int32_t inUse;
    std::vector<int64_t> strides;
    int64_t points;
  };
  const Case cases[] = {
      {1, {5}, 1, {1, 0, 0, 0}, 5},
      {2, {3, 2}, 2, {1, 3, 0, 0}, 6},
      {4, {2, 3, 4, 5}, 4, {1, 2, 6, 24}, 120},
      {6, {2, 3, 4, 5, 6, 7}, 4, {1, 2, 6, 24}, 120},  // at most four dimensions in use
      {0, {}, 0, {0, 0, 0, 0}, 0},
      {-1, {4}, 0, {0, 0, 0, 0}, 0},
      {2, {4, 0}, 2, {1, 4, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const WaveShape shape = ShapeOf(c.count, c.sizes);
    EXPECT_EQ(shape.DimensionCount(), c.count);
    EXPECT_EQ(shape.DimensionsInUse(), c.inUse) << c.count;
    EXPECT_EQ(shape.PointCount(), c.points) << c.count;
    for (int32_t d = 0; d < kMaxWaveDimensions; ++d) {
      EXPECT_EQ(shape.Stride(d), c.strides[d]) << c.count << " dimension " << d;
    }
  }
}

TEST(WaveShape, PointsOfIndexVectors) {
  struct Case {
    std::initializer_list<int64_t> sizes;
    ElementIndex index;
    int32_t code;
    int64_t point;
  };
  const Case cases[] = {
      {{2}, At({1}), 0, 1},
      {{2}, At({2}), 414, -1},
      {{2}, At({-1}), 414, -1},
      {{3, 2}, At({2, 1}), 0, 5},
      {{3, 2}, At({0, 2}), 414, -1},
      {{2, 3, 4, 5}, At({1, 2, 3, 4}), 0, 1 + 2 * (2 + 3 * (3 + 4 * 4))},
      // Entries past the dimensions in use are not looked at.
      {{4}, At({3, 99, -5, 7, 1, 1, 1, 1, 1, 1}), 0, 3},
  };
  for (const Case& c : cases) {
    const WaveShape shape = ShapeOf(static_cast<int32_t>(c.sizes.size()), c.sizes);
    int64_t point = -1;
    EXPECT_EQ(shape.PointOf(c.index, point), c.code) << c.index[0] << "," << c.index[1];
    EXPECT_EQ(point, c.point) << "a refused index leaves the point alone";
    if (c.code == 0) {
      EXPECT_EQ(shape.IndexOf(c.point)[0], c.index[0]);
    }
  }
  // A dimension in use of size zero holds no position, not even index 0.
  int64_t point = -1;
  EXPECT_EQ(ShapeOf(2, {4, 0}).PointOf(At({1, 0}), point), 414);
}

TEST(WaveShape, IndexOfInvertsPointOfForEveryPoint) {
  const WaveShape shape = ShapeOf(3, {3, 1, 4});
  for (int64_t p = 0; p < shape.PointCount(); ++p) {
    int64_t back = -1;
    ASSERT_EQ(shape.PointOf(shape.IndexOf(p), back), 0) << p;
    EXPECT_EQ(back, p);
  }
}

TEST(WaveShape, AWalkStepsFromEnclosingPointsAndLeavesTheShapeForGood) {
  const WaveShape shape = ShapeOf(2, {3, 2});
  const auto rows = shape.StepAlong(0);
  const auto columns = shape.StepAlong(1);
  EXPECT_EQ(columns.From(rows.From(0, 2), 1), 5);
  EXPECT_EQ(rows.From(0, 3), -1);
  EXPECT_EQ(rows.From(0, -1), -1);
  EXPECT_EQ(columns.From(-1, 0), -1) << "inside a position outside the shape";
  // Past the dimensions in use an index does not move the point.
  EXPECT_EQ(shape.StepAlong(2).From(4, 7), 4);
  EXPECT_EQ(shape.StepAlong(9).From(4, -3), 4);
  EXPECT_EQ(shape.PointOfFirst(1, At({2, 9})), 2);
  EXPECT_EQ(shape.PointOfFirst(2, At({2, 9})), -1);
  EXPECT_EQ(shape.PointOfFirst(0, At({7})), 0);
}

}  // namespace
}  // namespace zep
