#include "store/paths.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "operations/path_parameter.h"
#include "store/raised.h"

namespace zep {
namespace {

using testing::Raised;
using testing::RaisedBy;

// A store holding one document; paths are checked against it.
class PathsTest : public ::testing::Test {
 protected:
  void Use(const char* text) { store_.DocumentAt(slot_) = Json::parse(text); }
  const Json& Document() const { return std::as_const(store_).DocumentAt(slot_); }
  // The element the checked resolution finds in the stored document.
  const Json& Resolved(const std::string& path) const {
    return ParseAndCheckPath(Document(), path);
  }
  Raised RaisedByPath(const std::string& path) const {
    return RaisedBy([&] { ParseAndCheckPath(Document(), path); });
  }

  DocumentStore store_;
  std::size_t slot_ = store_.AllocateDocument();
  // The document is built and changed in its own memory.
  ArenaScope scope_{store_.ArenaAt(slot_)};
};

// The example document of the JSON Pointer standard, with every pointer it lists, and the
// same pointers without their leading "/".
constexpr const char* kStandardExample = R"({
  "foo": ["bar", "baz"],
  "": 0,
  "a/b": 1,
  "c%d": 2,
  "e^f": 3,
  "g|h": 4,
  "i\\j": 5,
  "k\"l": 6,
  " ": 7,
  "m~n": 8
})";

TEST_F(PathsTest, ResolvesTheStandardExamplePointers) {
  Use(kStandardExample);
  const struct {
    std::string path;
    Json expected;
  } cases[] = {
      {"", Json::parse(kStandardExample)},
      {"/foo", Json::parse(R"(["bar", "baz"])")},
      {"/foo/0", "bar"},
      {"/", 0},
      {"/a~1b", 1},
      {"/c%d", 2},
      {"/e^f", 3},
      {"/g|h", 4},
      {"/i\\j", 5},
      {"/k\"l", 6},
      {"/ ", 7},
      {"/m~0n", 8},
      // The leading "/" may be left out.
      {"foo", Json::parse(R"(["bar", "baz"])")},
      {"foo/1", "baz"},
      {"a~1b", 1},
      {" ", 7},
      {"m~0n", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolved(c.path), c.expected) << "path " << c.path;
  }
}

TEST_F(PathsTest, RelaxedFormsResolveLikeTheirPointers) {
  Use(R"({"a": {"": "empty key", "b": 1}, "~1": "tilde one", "/": "slash",
          "": {"": "empty in empty"}})");
  const struct {
    std::string path;
    Json expected;
  } cases[] = {
      {"a/b", 1},
      {"/a/b", 1},
      {"/a/", "empty key"},  // a trailing "/" names the empty key
      {"a/", "empty key"},
      {"/~01", "tilde one"},  // "~1" is decoded before "~0": the key is "~1", not "/"
      {"~01", "tilde one"},
      {"/~1", "slash"},
      {"//", "empty in empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolved(c.path), c.expected) << "path " << c.path;
  }
}

TEST_F(PathsTest, TheEmptyPathIsTheRootOfAnyKind) {
  for (const char* text : {"null", "5", "-2", "18446744073709551615", "1.5", "\"s\"", "true", "[]",
                           "{}", "[1, [2]]"}) {
    Use(text);
    EXPECT_EQ(Resolved(""), Json::parse(text)) << text;
  }
}

TEST_F(PathsTest, PathErrorsCarryTheLibrarysText) {
  Use(R"({"arr": [10, 20, 30], "e": [], "n": 5, "s": "text", "z": null, "o": {"b": true}})");
  const struct {
    std::string path;
    Raised expected;
  } cases[] = {
      {"/m~2n",
       {10009,
        "Could not parse path. [json.exception.parse_error.108] parse error: escape character "
        "'~' must be followed with '0' or '1'"}},
      {"/o/b~",
       {10009,
        "Could not parse path. [json.exception.parse_error.108] parse error: escape character "
        "'~' must be followed with '0' or '1'"}},
      // A bad escape is found even behind a path that does not resolve.
      {"/missing/~x",
       {10009,
        "Could not parse path. [json.exception.parse_error.108] parse error: escape character "
        "'~' must be followed with '0' or '1'"}},
      {"/missing",
       {10006, "Invalid path: [json.exception.out_of_range.403] key 'missing' not found"}},
      {"o/c", {10006, "Invalid path: [json.exception.out_of_range.403] key 'c' not found"}},
      {"/o/", {10006, "Invalid path: [json.exception.out_of_range.403] key '' not found"}},
      {"/arr/3",
       {10006,
        "Invalid path: [json.exception.out_of_range.401] array index 3 is out "
        "of range"}},
      {"/e/0",
       {10006,
        "Invalid path: [json.exception.out_of_range.401] array index 0 is out "
        "of range"}},
      {"/arr/-",
       {10006,
        "Invalid path: [json.exception.out_of_range.402] array index '-' (3) "
        "is out of range"}},
      {"/arr/02",
       {10006,
        "Invalid path: [json.exception.parse_error.106] parse error: array "
        "index '02' must not begin with '0'"}},
      {"/arr/xy",
       {10006,
        "Invalid path: [json.exception.parse_error.109] parse error: array "
        "index 'xy' is not a number"}},
      {"/arr/1x",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved "
        "reference token '1x'"}},
      // A token below a scalar or a null cannot be resolved.
      {"/n/b",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved reference "
        "token 'b'"}},
      {"/s/0",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved reference "
        "token '0'"}},
      {"/z/a",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved reference "
        "token 'a'"}},
      {"/o/b/c",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved "
        "reference token 'c'"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedByPath(c.path), c.expected) << "path " << c.path;
  }
}

// The library reads an array token as a 64-bit unsigned number and refuses anything but
// plain digits, where an older reading took it with a signed 32-bit conversion that allowed
// a sign and leading blanks. These are the tokens whose outcome differs.
TEST_F(PathsTest, ArrayTokensFollowTheLibrarysUnsignedReading) {
  Use("[10, 20, 30]");
  const struct {
    std::string path;
    Raised expected;
  } cases[] = {
      // A sign or a leading blank is not part of a number: "+1" and " 1" do not name
      // element 1, and "-1" is not a number rather than out of range.
      {"/+1",
       {10006,
        "Invalid path: [json.exception.parse_error.109] parse error: array "
        "index '+1' is not a number"}},
      {"/ 1",
       {10006,
        "Invalid path: [json.exception.parse_error.109] parse error: array "
        "index ' 1' is not a number"}},
      {"/-1",
       {10006,
        "Invalid path: [json.exception.parse_error.109] parse error: array "
        "index '-1' is not a number"}},
      // A single non-digit and the empty token are unresolved tokens, not "not a number".
      {"/x",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved reference "
        "token 'x'"}},
      {"/",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] unresolved reference "
        "token ''"}},
      // Indices beyond 32 bits are ordinary out-of-range indices, not a range error of a
      // conversion; only the very largest numbers are refused otherwise.
      {"/2147483648",
       {10006,
        "Invalid path: [json.exception.out_of_range.401] array index "
        "2147483648 is out of range"}},
      {"/18446744073709551614",
       {10006,
        "Invalid path: [json.exception.out_of_range.401] "
        "array index 18446744073709551614 is out of range"}},
      {"/18446744073709551615",
       {10006,
        "Invalid path: [json.exception.out_of_range.410] "
        "array index 18446744073709551615 exceeds size_type"}},
      {"/18446744073709551616",
       {10006,
        "Invalid path: [json.exception.out_of_range.404] "
        "unresolved reference token '18446744073709551616'"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedByPath(c.path), c.expected) << "path " << c.path;
  }
  EXPECT_EQ(Resolved("/0"), 10);
  EXPECT_EQ(Resolved("2"), 30);
}

// The path is walked token by token rather than through the library's pointer; for every
// path it must reach the element the library's pointer reaches, and a bad escape must raise
// the library's own error, wherever in the path it lies.
TEST_F(PathsTest, PointersAreThoseTheLibraryBuilds) {
  for (const char* path : {"", "/", "//", "/a/", "a", "/~0", "/~1", "/~01", "/~10", "/~00~11",
                           "/~0~1/~1~0", "/x~1y/m~0n/", "~0~0/~1~1", "/a b/%/\\/\"", "/0/1"}) {
    const JsonPointer expected(Json::string_t(NormalizePath(path)));
    std::vector<std::string> tokens;
    for (JsonPointer rest = expected; !rest.empty(); rest = rest.parent_pointer()) {
      tokens.insert(tokens.begin(), std::string(rest.back()));
    }
    Use("null");
    Json* element = &store_.DocumentAt(slot_);
    for (const std::string& token : tokens) element = &(*element)[std::string_view(token)];
    *element = 1;
    EXPECT_EQ(&Resolved(path), &Document().at(expected)) << "path " << path;
  }
  Use(R"({"a": {"b": 1}})");
  for (const char* bad : {"/~", "/a/~2", "/~0~", "/a/b~/c", "/~1~x/a", "/a//~/b"}) {
    std::string libraryText;
    try {
      const JsonPointer pointer{Json::string_t(bad)};
    } catch (const Json::parse_error& e) {
      libraryText = e.what();
    }
    EXPECT_EQ(RaisedByPath(bad), (Raised{10009, "Could not parse path. " + libraryText}))
        << "path " << bad;
  }
}

// The walk is a shortcut to the library's own resolution: over random documents and random
// paths (keys, indices the strict rules accept and refuse, escapes good and bad, the leading
// "/" given or left out) it must find the very element the library's pointer finds, and its
// parent, or raise exactly what the library's pointer raises.
class RandomPaths {
 public:
  Json Document(int depth) {
    const int kind = Pick(depth == 0 ? 3 : 6);
    if (kind == 0) return Pick(2) == 0 ? Json(Pick(100)) : Json("text");
    if (kind == 1) return nullptr;
    if (kind == 2) return Json::array();
    Json value = kind == 3 ? Json::array() : Json::object();
    const int size = Pick(12);
    for (int i = 0; i < size; ++i) {
      if (value.is_array()) {
        value.push_back(Document(depth - 1));
      } else {
        value[kKeys[Pick(std::size(kKeys))]] = Document(depth - 1);
      }
    }
    return value;
  }

  std::string Path() {
    std::string path = Pick(4) == 0 ? "" : "/";
    const int tokens = Pick(6);
    for (int i = 0; i < tokens; ++i) {
      if (i > 0 || path.empty()) path += i > 0 ? "/" : "";
      path += Pick(3) == 0 ? EscapeToken(kKeys[Pick(std::size(kKeys))])
                           : kTokens[Pick(std::size(kTokens))];
    }
    return path;
  }

 private:
  static constexpr const char* kKeys[] = {"a", "b", "", "~", "/", "a/b", "0", "1", "01", "-"};
  static constexpr const char* kTokens[] = {
      "a",  "b",  "",   "0",  "1",  "2",  "10", "01", "00",  "-",    "+1",
      " 1", "1 ", "1a", "~",  "~0", "~1", "~2", "a~", "~01", "a~1b", "18446744073709551616",
      "9",  "11", "-1", "0x1"};

  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  int Pick(int n) { return static_cast<int>(Pick(static_cast<std::size_t>(n))); }

  std::mt19937 random_{20261221};
};

// What the library's pointer finds, or the error it raises, in the module's words.
struct LibraryFinding {
  const Json* element = nullptr;
  const Json* parent = nullptr;
  Raised raised;
};

LibraryFinding LibraryFinds(Json& document, const std::string& path) {
  LibraryFinding finding;
  try {
    const JsonPointer pointer(Json::string_t(NormalizePath(path)));
    try {
      finding.element = &document.at(pointer);
      if (!pointer.empty()) finding.parent = &document.at(pointer.parent_pointer());
    } catch (const Json::exception& e) {
      finding.raised = {10006, std::string("Invalid path: ") + e.what()};
    }
  } catch (const Json::parse_error& e) {
    finding.raised = {10009, std::string("Could not parse path. ") + e.what()};
  }
  return finding;
}

TEST(PathWalk, FindsWhatTheLibrarysPointerFinds) {
  RandomPaths random;
  int found = 0;
  for (int d = 0; d < 300; ++d) {
    Json document = random.Document(4);
    for (int p = 0; p < 100; ++p) {
      const std::string path = random.Path();
      const LibraryFinding expected = LibraryFinds(document, path);
      ElementAndParent walked;
      const Raised raised = RaisedBy([&] { walked = ParseAndCheckPathWithParent(document, path); });
      const Raised nothing{0, "(nothing raised)"};
      ASSERT_EQ(raised, expected.element ? nothing : expected.raised)
          << "path " << path << " in " << document.dump();
      if (expected.element == nullptr) continue;
      ++found;
      ASSERT_EQ(walked.element, expected.element) << "path " << path << " in " << document.dump();
      ASSERT_EQ(walked.parent, expected.parent) << "path " << path << " in " << document.dump();
      ASSERT_EQ(&ParseAndCheckPath(std::as_const(document), path), expected.element) << path;
    }
  }
  // The paths must reach elements often enough to test the walk, not only its refusals.
  EXPECT_GT(found, 1000);
}

// Escapes decode in one pass: a token that is nothing but escapes, large enough that a
// decoding that moves the rest of the token at every escape would show.
TEST_F(PathsTest, ATokenOfManyEscapesDecodesWhole) {
  std::string token;
  std::string key;
  for (int i = 0; i < 1 << 16; ++i) {
    token += i % 3 == 0 ? "~1" : "~0";
    key += i % 3 == 0 ? '/' : '~';
  }
  EXPECT_EQ(UnescapeToken(token), key);
  EXPECT_EQ(EscapeToken(key), token);
  Use("{}");
  store_.DocumentAt(slot_)[std::string_view(key)] = "found";
  EXPECT_EQ(Resolved("/" + token), "found");
  EXPECT_EQ(SplitParentAndLast("/" + token).last, key);
}

TEST_F(PathsTest, ResolvePathRefusesANullHandleBeforeLookingAtTheId) {
  EXPECT_EQ(RaisedBy([&] { ResolvePath(store_, -1, nullptr); }),
            (Raised{185, "string parameter for path is null."}));
}

TEST(NormalizePath, PutsASlashInFrontOnlyWhereMissing) {
  EXPECT_EQ(NormalizePath(""), "");
  EXPECT_EQ(NormalizePath("/"), "/");
  EXPECT_EQ(NormalizePath("a/b"), "/a/b");
  EXPECT_EQ(NormalizePath("/a/b"), "/a/b");
  EXPECT_EQ(NormalizePath("~0"), "/~0");
  EXPECT_EQ(NormalizePath(" /a"), "/ /a");
}

TEST(SplitParentAndLast, CutsAtTheLastSlashAndDecodesOnlyTheLastToken) {
  const struct {
    std::string path, parent, last;
  } cases[] = {
      {"a", "", "a"},
      {"/a/b", "/a", "b"},
      {"a/b", "a", "b"},
      {"/", "", ""},
      {"/a/", "/a", ""},
      {"", "", ""},
      {"/a~1b", "", "a/b"},
      {"/x~1y/m~0n", "/x~1y", "m~n"},
      {"~01", "", "~1"},
      {"/~2/a", "/~2", "a"},  // the parent's escapes are checked when it is resolved
  };
  for (const auto& c : cases) {
    const ParentAndLast split = SplitParentAndLast(c.path);
    EXPECT_EQ(split.parent, c.parent) << "path " << c.path;
    EXPECT_EQ(split.last, c.last) << "path " << c.path;
  }
  EXPECT_EQ(RaisedBy([] { SplitParentAndLast("/a/~2"); }),
            (Raised{10009, "escape character '~' must be followed with '0' or '1'"}));
}

TEST(SplitPath, GivesEveryTokenDecoded) {
  using Tokens = std::vector<std::string>;
  const struct {
    std::string path;
    Tokens tokens;
  } cases[] = {
      {"", {}},
      {"/", {""}},
      {"//", {"", ""}},
      {"/a/b", {"a", "b"}},
      {"a/b", {"a", "b"}},
      {"a//b", {"a", "", "b"}},
      {"/a/", {"a", ""}},
      {"~01", {"~1"}},
      {"/x~1y/m~0n", {"x/y", "m~n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitPath(c.path), c.tokens) << "path " << c.path;
  }
  EXPECT_EQ(RaisedBy([] { SplitPath("/a/b/~"); }),
            (Raised{10009, "escape character '~' must be followed with '0' or '1'"}));
}

TEST(EscapeAndUnescape, AreInversesAndDecodeTildeOneFirst) {
  const struct {
    std::string key, escaped;
  } cases[] = {
      {"", ""},      {"plain", "plain"}, {"a/~b", "a~1~0b"},
      {"~1", "~01"}, {"/0", "~10"},      {"~~//", "~0~0~1~1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeToken(c.key), c.escaped) << "key " << c.key;
    EXPECT_EQ(UnescapeToken(c.escaped), c.key) << "token " << c.escaped;
  }
  for (const char* bad : {"~", "a~", "~2", "~a", "~0~", "x~/"}) {
    EXPECT_EQ(RaisedBy([&] { UnescapeToken(bad); }),
              (Raised{10009, "escape character '~' must be followed with '0' or '1'"}))
        << "token " << bad;
  }
}

TEST(ArrayIndexOf, AcceptsDigitsOnlyWithLeadingZerosBelowTheSize) {
  const Json array = Json::parse("[10, 20, 30]");
  EXPECT_EQ(ArrayIndexOf(array, "0"), 0u);
  EXPECT_EQ(ArrayIndexOf(array, "2"), 2u);
  EXPECT_EQ(ArrayIndexOf(array, "002"), 2u);

  const struct {
    std::string token;
    Raised expected;
  } cases[] = {
      {"3", {10006, "Array index in path out of range: 3"}},
      {"0000000000000000000000003", {10006, "Array index in path out of range: 3"}},
      {"18446744073709551615", {10006, "Array index in path out of range: 18446744073709551615"}},
      {"18446744073709551616", {10012, "Expected array index, found 18446744073709551616"}},
      {"", {10012, "Expected array index, found "}},
      {"+1", {10006, "Expected array index, found string containing non-digits +1"}},
      {"-1", {10006, "Expected array index, found string containing non-digits -1"}},
      {" 1", {10006, "Expected array index, found string containing non-digits  1"}},
      {"1 ", {10006, "Expected array index, found string containing non-digits 1 "}},
      {"-", {10006, "Expected array index, found string containing non-digits -"}},
      {"1x", {10006, "Expected array index, found string containing non-digits 1x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RaisedBy([&] { ArrayIndexOf(array, c.token); }), c.expected) << c.token;
  }
}

TEST(ArrayIndexOf, RefusesAnythingButAnArrayFirst) {
  for (const char* text : {"{}", "{\"0\": 1}", "null", "5", "\"abc\""}) {
    EXPECT_EQ(RaisedBy([&] { ArrayIndexOf(Json::parse(text), "x"); }),
              (Raised{10006, "Expected array as parent to index x"}))
        << text;
  }
  EXPECT_EQ(RaisedBy([] { ArrayIndexOf(Json::array(), "0"); }),
            (Raised{10006, "Array index in path out of range: 0"}));
}

}  // namespace
}  // namespace zep
