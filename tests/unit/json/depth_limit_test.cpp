/*
 * Checks how deeply a JSON text may nest and that deep documents can be walked on little stack.
 * The parser tests feed generated texts to ParseDocument and compare the exception's code and full
 * message, or the depth reported beside the value. The walk tests parse, dump and copy inside
 * OnSmallStack, passing documents at the full limit through WalkDocument, and report back through
 * a captured flag.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "abi/orvan_exception.h"
#include "json/deep_walk.h"
#include "json/reading/depth_limited_parser.h"
#include "support/test_support.h"

namespace zep {
namespace {

// The depth counts repeats of the opener, not levels: Nested(2) gives "[[1]]", but an opener
// holding two containers nests two levels per repeat. The closer must mirror the opener, or the
// text is malformed.
std::string Nested(std::size_t depth, const char* open = "[", const char* close = "]") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

using zeptest::OnSmallStack;

TEST(DepthLimitedParser, AcceptsTheLimitAndRefusesOneMore) {
  EXPECT_NO_THROW(ParseDocument(Nested(kMaxNestingDepth)));
  try {
    // Objects this time, so the limit is met by both kinds of container: 1001 of them, one over
    // the 1000 the message names.
    ParseDocument(Nested(kMaxNestingDepth + 1, "{\"a\":", "}"));
    FAIL() << "a text one level too deep was accepted";
  } catch (const OrvanException& e) {
    EXPECT_EQ(e.Code(), 10009);
    EXPECT_EQ(std::string(e.what()),
              "Parsing string to json failed: the text nests arrays and objects deeper than "
              "1000 levels, the most a document may hold.");
  }
}

TEST(DepthLimitedParser, LibraryErrorsKeepTheLibrarysText) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : {
           Case{"",
                "Parsing string to json failed: [json.exception.parse_error.101] parse error "
                "at line 1, column 1: syntax error while parsing value - unexpected end of "
                "input; expected '[', '{', or a literal"},
           Case{"[1,]",
                "Parsing string to json failed: [json.exception.parse_error.101] parse "
                "error at line 1, column 4: syntax error while parsing value - "
                "unexpected ']'; expected '[', '{', or a literal"},
           Case{"1 2",
                "Parsing string to json failed: [json.exception.parse_error.101] parse "
                "error at line 1, column 3: syntax error while parsing value - "
                "unexpected number literal; expected end of input"},
       }) {
    try {
      ParseDocument(c.text);
      // Unlike FAIL, this does not return from the test, so the remaining texts still run.
      ADD_FAILURE() << c.text;
    } catch (const OrvanException& e) {
      EXPECT_EQ(e.Code(), 10009);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A number too large for a double is not a parse error: it passes as the library's own
  // range error, for the runner to report as unexpected.
  EXPECT_THROW(ParseDocument("1e400"), nlohmann::json::out_of_range);
}

TEST(DepthLimitedParser, ReportsTheDeepestLevel) {
  EXPECT_EQ(ParseDocument("1").depth, 0u);
  EXPECT_EQ(ParseDocument("[]").depth, 1u);
  // The path array, object, array makes 3; the sibling "[]" only reaches 2, so the deepest branch
  // counts, not the last.
  EXPECT_EQ(ParseDocument("[{\"a\": [1]}, []]").depth, 3u);
  EXPECT_EQ(ParseDocument(Nested(kMaxNestingDepth)).depth, kMaxNestingDepth);
}

TEST(DeepWalk, DirectWalksStayWithinASmallStack) {
  // Documents up to kDirectWalkDepth are dumped and copied on the caller's stack; that
  // must fit a 1 MiB stack in this build, whatever its optimisation or sanitizers.
  bool done = false;
  OnSmallStack([&done] {
    Json deep = ParseDocument(Nested(kDirectWalkDepth)).value;
    // Each repeat opens an object and an array, so half the repeats stay within kDirectWalkDepth
    // levels.
    Json mixed = ParseDocument(Nested(kDirectWalkDepth / 2, "{\"k\":[", "]}")).value;
    const Json::string_t wide = deep.dump(10);
    const Json::string_t mixedText = mixed.dump(4);
    Json copy = mixed;  // NOLINT(performance-unnecessary-copy-initialization): the copy is a walk
    done = !wide.empty() && !mixedText.empty() && copy.is_object();
  });
  EXPECT_TRUE(done);
}

TEST(DeepWalk, DeepDocumentsWalkOnTheirOwnStack) {
  bool done = false;
  OnSmallStack([&done] {
    Json deep = ParseDocument(Nested(kMaxNestingDepth)).value;
    const Json::string_t text = WalkDocument(kMaxNestingDepth, [&] { return deep.dump(10); });
    // The lambda returns by value, so the recursive copy is made inside the walk.
    Json copy = WalkDocument(kMaxNestingDepth, [&] { return deep; });
    // 1000 levels need 1000 opening and 1000 closing brackets; with the innermost 1, a complete
    // dump must exceed 2000 characters.
    done = text.size() > 2 * kMaxNestingDepth && copy.is_array();
  });
  EXPECT_TRUE(done);
}

TEST(DeepWalk, ExceptionsReachTheCaller) {
  EXPECT_THROW(
      WalkDocument(kMaxNestingDepth, []() -> int { throw OrvanException(ERR_DUMP_FAILED, "x"); }),
      OrvanException);
  EXPECT_EQ(WalkDocument(1, [] { return 7; }), 7);
}

}  // namespace
}  // namespace zep
