// Taking a value apart leaves a scalar as it is and any container empty, whatever its shape:
// deeper than the walk's window of containers (so that the walk starts again from the top),
// wide, or both; a replacement leaves the new value in place.
#include "json/lifetime/take_apart.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace {

using zep::Json;
using zep::JsonKind;

// `depth` levels of arrays or objects, each level holding a scalar, a wide array of small
// containers, and the next level last, so that every level has children before and after.
Json Nested(std::size_t depth, JsonKind kind) {
  Json value(kind);
  for (std::size_t level = 0; level < depth; ++level) {
    Json wide(JsonKind::array);
    for (int i = 0; i < 5; ++i) wide.push_back(Json{{"k", Json::array({i, "s"})}});
    Json next(kind);
    if (kind == JsonKind::array) {
      next.push_back("scalar");
      next.push_back(std::move(wide));
      next.push_back(std::move(value));
    } else {
      next["a"] = "scalar";
      next["b"] = std::move(wide);
      next["z"] = std::move(value);
    }
    value = std::move(next);
  }
  return value;
}

TEST(TakeApart, EveryContainerShapeEndsEmptyOfItsKind) {
  struct Case {
    const char* name;
    Json value;
  };
  std::vector<Case> cases;
  cases.push_back({"empty array", Json(JsonKind::array)});
  cases.push_back({"empty object", Json(JsonKind::object)});
  cases.push_back({"flat array", Json::array({1, "two", 3.0, nullptr, true})});
  cases.push_back({"flat object", Json{{"a", 1}, {"b", "two"}}});
  cases.push_back({"arrays within the window", Nested(100, JsonKind::array)});
  cases.push_back({"arrays one past the window", Nested(129, JsonKind::array)});
  cases.push_back({"arrays at the depth limit", Nested(999, JsonKind::array)});
  cases.push_back({"objects at the depth limit", Nested(999, JsonKind::object)});
  for (Case& c : cases) {
    const JsonKind kind = c.value.type();
    zep::TakeApart(c.value);
    EXPECT_EQ(c.value.type(), kind) << c.name;
    EXPECT_EQ(c.value.size(), 0u) << c.name;
  }
}

TEST(TakeApart, ScalarsStayAsTheyAre) {
  for (Json value : {Json(nullptr), Json(true), Json(-3), Json(2.5), Json("text")}) {
    const Json before = value;
    zep::TakeApart(value);
    EXPECT_EQ(value, before);
  }
}

TEST(TakeApart, ReplacementLeavesTheNewValueInPlace) {
  Json document{{"keep", 1}, {"old", Nested(200, JsonKind::object)}};
  zep::ReplaceValue(document["old"], Json::array({"new", {{"x", 2}}}));
  EXPECT_EQ(document.dump(), R"({"keep":1,"old":["new",{"x":2}]})");

  zep::ReplaceValue(document, Json());
  EXPECT_TRUE(document.is_null());
}

}  // namespace
