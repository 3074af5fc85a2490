#include "store/create_along_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "json/nesting_depth.h"
#include "store/raised.h"

namespace zep {
namespace {

using testing::Raised;
using testing::RaisedBy;

constexpr JsonKind kObject = JsonKind::object;
constexpr JsonKind kArray = JsonKind::array;

struct Case {
  const char* document;
  std::string path;
  JsonKind kind;
  const char* expected;  // the document afterwards
};

struct Refusal {
  const char* document;
  std::string path;
  JsonKind kind;
  Raised expected;
};

class CreateAlongPathTest : public ::testing::Test {
 protected:
  // Runs the creation on a stored copy of `text`; returns what it raised.
  Raised Create(const char* text, const std::string& path, JsonKind kind) {
    store_.DocumentAt(slot_) = Json::parse(text);
    return RaisedBy([&] { CreateAlongPath(store_, slot_, path, kind); });
  }
  // The document as text: object member order and number kinds are part of what is kept.
  std::string Text() const { return std::string(store_.DocumentAt(slot_).dump()); }

  DocumentStore store_;
  std::size_t slot_ = store_.AllocateDocument();
  // The document is built and changed in its own memory.
  ArenaScope scope_{store_.ArenaAt(slot_)};
};

TEST_F(CreateAlongPathTest, CreatesMissingLevelsAndKeepsWhatIsThere) {
  const Case cases[] = {
      {"null", "a/b/c", kArray, R"({"a":{"b":{"c":[]}}})"},
      {"null", "/a/b/c", kObject, R"({"a":{"b":{"c":{}}}})"},
      {"null", "a", kArray, R"({"a":[]})"},
      {R"({"a":null})", "a/b", kObject, R"({"a":{"b":{}}})"},
      {R"({"a":null})", "a", kArray, R"({"a":null})"},  // an existing null is kept at the end
      {R"({"a":{"x":1}})", "a/b", kArray, R"({"a":{"b":[],"x":1}})"},
      {"[]", "0/x", kArray, R"([{"x":[]}])"},
      {"[]", "0", kObject, R"([{}])"},
      {"[1,2]", "0", kObject, "[1,2]"},  // an existing element is accepted as it is
      {"[1,{}]", "1/x", kArray, R"([1,{"x":[]}])"},
      {"[[],[]]", "1/0", kObject, "[[],[{}]]"},
      {R"({"e":[]})", "e/0", kObject, R"({"e":[{}]})"},
      {R"({"e":[]})", "e/0/0", kArray, R"({"e":[{"0":[]}]})"},
      {R"({"a":"text"})", "a", kObject, R"({"a":"text"})"},
      {R"({"a":[]})", "a", kObject, R"({"a":[]})"},
      {R"({"a":{}})", "a", kArray, R"({"a":{}})"},
      // Empty tokens are the empty key; escapes are decoded.
      {"null", "/", kObject, R"({"":{}})"},
      {"null", "a//b", kArray, R"({"a":{"":{"b":[]}}})"},
      {"{}", "/x~1y/m~0n", kObject, R"({"x/y":{"m~n":{}}})"},
      {"{}", "~01", kArray, R"({"~1":[]})"},
      // The empty path creates only a missing root.
      {"null", "", kArray, "[]"},
      {"null", "", kObject, "{}"},
      {"[]", "", kObject, "[]"},
      {"{}", "", kArray, "{}"},
      {"5", "", kObject, "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Create(c.document, c.path, c.kind), (Raised{0, "(nothing raised)"}))
        << c.document << " at " << c.path;
    EXPECT_EQ(Text(), c.expected) << c.document << " at " << c.path;
  }
}

// Each refusal names the token where it stopped, in words that depend on whether the token is
// the first, a middle or the last one; the document must be exactly as it was.
TEST_F(CreateAlongPathTest, RefusalsLeaveTheDocumentAsItWas) {
  const auto emptyFirstOrLast = [](const char* token) {
    return fmt::format(
        "JSON object of path element is an empty array. For implicit creation of an object or "
        "array only \"0\" is allowed. Aborted at \"{}\".",
        token);
  };
  const auto emptyMiddle = [](const char* token) {
    return fmt::format(
        "JSON object of path element is an empty array. For implicit creation of an object "
        "only \"0\" is allowed. Aborted at \"{}\".",
        token);
  };
  const auto primitive = [](const char* token) {
    return fmt::format(
        "Element in JSON at path element \"{}\" is of a primitive type. No new object/array "
        "can be added.",
        token);
  };
  const auto incompatible = [](const char* token) {
    return fmt::format("JSON object of path element is incompatible for adding a new object: {}",
                       token);
  };
  const std::string nonEmptyTarget =
      "Attempt to create an object/array in a non-empty target array.";
  const std::string badEscape = "escape character '~' must be followed with '0' or '1'";

  const Refusal cases[] = {
      // First level.
      {"[]", "1/x", kArray, {10006, emptyFirstOrLast("1")}},
      {"[]", "00", kObject, {10006, emptyFirstOrLast("00")}},
      {"[]", "/", kObject, {10006, emptyFirstOrLast("")}},
      {"[1,2]", "5", kObject, {10006, "Array index in path out of range: 5"}},
      {"[1,2]",
       "+1/x",
       kObject,
       {10006, "Expected array index, found string containing non-digits +1"}},
      {"[1,2]", "//x", kObject, {10012, "Expected array index, found "}},
      {"5", "a", kObject, {10011, primitive("a")}},
      {R"("s")", "a/b", kArray, {10011, primitive("a")}},
      {"true", "0", kArray, {10011, primitive("0")}},
      // Middle levels.
      {R"({"a":5})", "a/b/c", kObject, {10006, incompatible("b")}},
      {R"({"a":{"b":"s"}})", "a/b/c/d", kObject, {10006, incompatible("c")}},
      {R"({"a":[]})", "a/1/c", kArray, {10006, emptyMiddle("1")}},
      {R"({"a":[[]]})", "a/0/x/y", kArray, {10006, emptyMiddle("x")}},
      {R"({"a":[1]})", "a/1/c", kArray, {10006, "Array index in path out of range: 1"}},
      {R"({"a":[1]})",
       "a/-/c",
       kArray,
       {10006, "Expected array index, found string containing non-digits -"}},
      {R"({"a":[1]})", "a//c", kArray, {10012, "Expected array index, found "}},
      // Last level.
      {R"({"a":5})", "a/b", kObject, {10011, primitive("b")}},
      {R"({"a":null,"b":false})", "b/c", kArray, {10011, primitive("c")}},
      {"[1,2]", "0/x", kObject, {10011, primitive("x")}},
      {R"({"e":[1]})", "e/0", kObject, {10006, nonEmptyTarget}},
      {R"({"e":[{}]})", "e/0", kObject, {10006, nonEmptyTarget}},
      {R"({"e":[]})", "e/00", kObject, {10006, emptyFirstOrLast("00")}},
      {R"({"e":[]})", "e/1", kArray, {10006, emptyFirstOrLast("1")}},
      // Escapes are decoded before anything is created, wherever the bad one is.
      {"null", "a/b/~2", kObject, {10009, badEscape}},
      {R"({"a":{}})", "a/b/c~", kArray, {10009, badEscape}},
  };
  for (const Refusal& c : cases) {
    EXPECT_EQ(Create(c.document, c.path, c.kind), c.expected) << c.document << " at " << c.path;
    EXPECT_EQ(Text(), std::string(Json::parse(c.document).dump()))
        << c.document << " at " << c.path;
  }
}

// The empty-array messages say "an object or array" at the first and last tokens only.
TEST_F(CreateAlongPathTest, TheLevelDecidesTheWordsOfTheEmptyArrayMessage) {
  const Raised first = Create("[]", "x", kObject);
  const Raised middle = Create(R"({"a":[]})", "a/x/y", kObject);
  const Raised last = Create(R"({"a":[]})", "a/x", kObject);
  EXPECT_NE(first.message.find("an object or array only"), std::string::npos) << first;
  EXPECT_NE(middle.message.find("an object only"), std::string::npos) << middle;
  EXPECT_NE(last.message.find("an object or array only"), std::string::npos) << last;
}

std::string PathOfTokens(std::size_t count, const char* token = "a") {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += std::string("/") + token;
  return path;
}

// A container at the end of n tokens sits at depth n + 1; deeper than the limit is refused
// before anything is created, so the document keeps its old depth.
TEST_F(CreateAlongPathTest, RefusesToNestDeeperThanTheLimit) {
  const std::string deepest = PathOfTokens(kMaxNestingDepth - 1);
  EXPECT_EQ(Create("null", deepest, kArray).code, 0);
  EXPECT_EQ(NestingDepth(std::as_const(store_).DocumentAt(slot_)), kMaxNestingDepth);

  const Raised tooDeep{10006, "Path is too deep: a document may nest at most 1000 levels."};
  for (const char* document : {"null", "{}", R"({"a":{"a":{}}})"}) {
    EXPECT_EQ(Create(document, PathOfTokens(kMaxNestingDepth), kObject), tooDeep) << document;
    EXPECT_EQ(Text(), std::string(Json::parse(document).dump()));
  }
  EXPECT_EQ(Create("[]", PathOfTokens(100000, "0"), kArray), tooDeep);
  EXPECT_EQ(Text(), "[]");

  // A path that exists to its end creates nothing, so it may be as long as the document is
  // deep: here 1000 tokens lead to the number at the bottom.
  std::string deepText;
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) deepText += R"({"a":)";
  deepText += "1" + std::string(kMaxNestingDepth, '}');
  EXPECT_EQ(Create(deepText.c_str(), PathOfTokens(kMaxNestingDepth), kObject).code, 0);
  EXPECT_EQ(Text(), std::string(Json::parse(deepText).dump()));
}

TEST(NestingDepth, CountsContainerLevels) {
  const struct {
    const char* text;
    std::size_t depth;
  } cases[] = {
      {"5", 0},
      {"null", 0},
      {"\"s\"", 0},
      {"[]", 1},
      {"{}", 1},
      {"[1, 2]", 1},
      {"[[1]]", 2},
      {R"({"a": [{}]})", 3},
      {"[[], [[[]]], 1]", 4},
      {R"([{"a": 1}, {"b": {"c": []}}])", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NestingDepth(Json::parse(c.text)), c.depth) << c.text;
  }
}

TEST(NestingDepth, MeasuresFarBeyondTheLimitWithoutRecursion) {
  // Built by hand, since the parser refuses this depth; a recursive walk of this many levels
  // would overflow the stack.
  constexpr std::size_t kDepth = 200000;
  Json value = Json::array();
  for (std::size_t i = 1; i < kDepth; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  EXPECT_EQ(NestingDepth(value), kDepth);
}

}  // namespace
}  // namespace zep
