// The fill of a wave from nested arrays has one walk and two ways to write a leaf: a store in
// place on the known record layout, and a single element write (a host request) otherwise.
// Both must leave the same wave, the same warnings and the same failure, for arrays of every
// shape into waves larger, smaller or of another depth than the arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/json_to_wave.h"
#include "json/json.h"
#include "store/raised.h"
#include "waves/element_types.h"
#include "waves/wave_access.h"
#include "zephost.h"

namespace zep {
namespace {

using testing::Raised;
using testing::RaisedBy;
using zephost::WaveLayout;

struct FillOutcome {
  Raised raised;
  ConversionWarnings warnings;
  ElementIndex index{};
  std::string wave;  // the host's text of every element
};

// Fills a fresh wave of `type` and `shape` ("(2,3)") made by a host of `layout`.
FillOutcome FillOn(WaveLayout layout, const std::string& type, const std::string& shape,
                   const Json& arrays) {
  zephost::HostSettings settings;
  settings.waveLayout = layout;
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  EXPECT_EQ(host.Run("make /T=" + type + " /N=" + shape + " w"), 0) << host.History();
  FillOutcome outcome;
  outcome.raised = RaisedBy([&] {
    const NumericWaveView view(host.FindWave("w")->Handle());
    FillWaveFromArray(arrays, view, 0, outcome.index, &outcome.warnings);
  });
  outcome.wave = host.WaveText("w");
  EXPECT_EQ(host.LiveHandles(), 0u);
  return outcome;
}

void ExpectSamePaths(const std::string& type, const std::string& shape, const Json& arrays) {
  const FillOutcome inPlace = FillOn(WaveLayout::kFast, type, shape, arrays);
  const FillOutcome byRequest = FillOn(WaveLayout::kRequests, type, shape, arrays);
  const std::string where = type + " " + shape + " " + std::string(arrays.dump());
  EXPECT_EQ(inPlace.raised, byRequest.raised) << where;
  EXPECT_EQ(inPlace.warnings, byRequest.warnings) << where;
  EXPECT_EQ(inPlace.index, byRequest.index) << where;
  EXPECT_EQ(inPlace.wave, byRequest.wave) << where;
}

const char* const kNumericTypes[] = {"f32", "f64", "i8",  "i16", "i32",
                                     "i64", "u8",  "u16", "u32", "u64"};

TEST(FillPaths, IrregularArraysAndShapesOnBothPaths) {
  struct Case {
    const char* arrays;
    const char* shape;
  };
  const Case cases[] = {
      {"[[1, 2], [3]]", "(2,2)"},
      {"[1, [2, 3]]", "(2,2)"},
      {"[[1, 2, 3], [4, 5, 6]]", "(2,2)"},   // a row longer than the wave: 414 half way
      {"[[1], [2], [3]]", "(2,1)"},          // more rows than the wave
      {"[[[1, 2]], [[3, 4]]]", "(2)"},       // deeper than the wave: indices past it ignored
      {"[[], [1, [2, []]], 7]", "(3,2,2)"},  // empty arrays still advance their siblings
      {"[-1, 1.5, \"x\", \"2.5\", null, true, {}]", "(7)"},  // every warning and substitute
      {"[[-3, 300], [65537, -70000]]", "(2,2)"},
  };
  for (const Case& c : cases) {
    for (const char* type : kNumericTypes) ExpectSamePaths(type, c.shape, Json::parse(c.arrays));
  }
}

TEST(FillPaths, TextWavesOnBothPaths) {
  const char* const cases[][2] = {
      {R"([["a", null], ["b"]])", "(2,2)"},
      {R"([["a", "b", "c"]])", "(1,2)"},  // outside the shape: what came before stays
      {R"(["a", 1])", "(2)"},             // refused leaf
  };
  for (const auto& c : cases) ExpectSamePaths("text", c[1], Json::parse(c[0]));
}

// Random nested arrays of random leaves into waves of a shape near theirs.
Json RandomArray(std::mt19937& random, int depth) {
  static const Json kLeaves[] = {Json(0),        Json(-1),  Json(7),    Json(255),
                                 Json(1u << 31), Json(2.5), Json(-0.0), Json(nullptr),
                                 Json(true),     Json("3"), Json("y"),  Json::object()};
  Json array = Json::array();
  const int length = static_cast<int>(random() % 4);
  for (int i = 0; i < length; ++i) {
    if (depth > 0 && random() % 2 == 0) {
      array.push_back(RandomArray(random, depth - 1));
    } else {
      array.push_back(kLeaves[random() % std::size(kLeaves)]);
    }
  }
  return array;
}

TEST(FillPaths, RandomArraysOnBothPaths) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 150; ++round) {
    const Json arrays = RandomArray(random, 3);
    std::string shape = "(";
    const int dimensions = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < dimensions; ++d) {
      shape += (d > 0 ? "," : "") + std::to_string(1 + random() % 3);
    }
    shape += ")";
    ExpectSamePaths(kNumericTypes[random() % std::size(kNumericTypes)], shape, arrays);
  }
}

}  // namespace
}  // namespace zep
