#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "abi/orvan_exception.h"
#include "json/memory/arena_allocator.h"
#include "json/reading/depth_limited_parser.h"
#include "json/reading/front_end.h"
#include "json/same_tree.h"

namespace zep {
namespace {

// The library's verdict on `text`: its document, or nothing when it refuses.
std::optional<Json> LibraryParse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error&) {
    return std::nullopt;
  } catch (const Json::out_of_range&) {
    // A number such as 1e309 is well formed but too large for a double, and the library reports it
    // with this type rather than parse_error. Without this handler the exception would leave the
    // helper and end the calling test.
    return std::nullopt;
  }
}

// The front end accepts `text` and builds, bit for bit, the library's document.
void ExpectSameDocument(const std::string& text) {
  const std::optional<ParsedDocument> ours = ReadJsonText(text);
  const std::optional<Json> library = LibraryParse(text);
  // These two assertions guard the dereferences below. A failed ASSERT returns from this helper
  // only, so the calling test runs on and must check again before it uses a result of its own.
  ASSERT_TRUE(library.has_value()) << "the library refuses " << text;
  ASSERT_TRUE(ours.has_value()) << "the front end refuses " << text;
  EXPECT_EQ(zeptest::TreeDifference(ours->value, *library), "") << text;
}

// Both refuse `text`: the library words the error, the front end only steps aside.
void ExpectBothRefuse(const std::string& text) {
  // EXPECT rather than ASSERT, so that one run shows both verdicts when both are wrong.
  EXPECT_FALSE(ReadJsonText(text).has_value()) << "the front end accepts " << text;
  EXPECT_FALSE(LibraryParse(text).has_value()) << "the library accepts " << text;
}

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(FrontEndNumbers, KindsAtEveryBoundary) {
  struct Case {
    const char* text;
    // The kind the number must get; discarded marks a text that both parsers must refuse.
    JsonKind kind;
  };
  for (const Case& c : {
           // A plain number is unsigned, a minus sign makes it a signed integer even for -0, and a
           // fraction or exponent makes it a float even when its value is whole. An integer
           // outside its 64-bit range becomes a float. The length cannot decide this: 2^64 - 1 and
           // 2^64 both have 20 digits but differ in kind.
           Case{"0", JsonKind::number_unsigned},
           Case{"-0", JsonKind::number_integer},
           Case{"-0.0", JsonKind::number_float},
           Case{"0e0", JsonKind::number_float},
           Case{"9223372036854775807", JsonKind::number_unsigned},   // 2^63 - 1
           Case{"9223372036854775808", JsonKind::number_unsigned},   // 2^63
           Case{"18446744073709551615", JsonKind::number_unsigned},  // 2^64 - 1
           Case{"18446744073709551616", JsonKind::number_float},     // 2^64
           Case{"99999999999999999999", JsonKind::number_float},     // 20 digits, beyond 2^64
           Case{"100000000000000000000", JsonKind::number_float},
           Case{"-1", JsonKind::number_integer},
           Case{"-9223372036854775807", JsonKind::number_integer},
           Case{"-9223372036854775808", JsonKind::number_integer},  // -2^63
           Case{"-9223372036854775809", JsonKind::number_float},    // -2^63 - 1
           Case{"-18446744073709551615", JsonKind::number_float},
           Case{"1.0", JsonKind::number_float},
           Case{"1e2", JsonKind::number_float},
           Case{"1E+2", JsonKind::number_float},
           Case{"1e-2", JsonKind::number_float},
           Case{"00000000000000000000", JsonKind::discarded},  // refused: leading zeros
       }) {
    // The twenty zeros are as long as the largest unsigned value, so the rule on leading zeros is
    // tried at the length where overflow matters too.
    if (c.kind == JsonKind::discarded) {
      ExpectBothRefuse(c.text);
      continue;
    }
    ExpectSameDocument(c.text);
    const auto read = ReadJsonText(c.text);
    ASSERT_TRUE(read.has_value()) << c.text;
    // The tree comparison only shows that both parsers agree; this holds the kind to the table.
    EXPECT_EQ(read->value.type(), c.kind) << c.text;
  }
  // The magnitude 2^63 does not fit in int64_t, so a parser that converts the digits first and
  // negates afterwards would overflow on this value.
  EXPECT_EQ(ReadJsonText("-9223372036854775808")->value.get<int64_t>(), INT64_MIN);
  EXPECT_EQ(ReadJsonText("18446744073709551615")->value.get<uint64_t>(), UINT64_MAX);
  // The sign needs its own check because -0.0 == 0.0. As an integer, -0 has no sign to keep and is
  // plain 0.
  EXPECT_TRUE(std::signbit(ReadJsonText("-0.0")->value.get<double>()));
  EXPECT_EQ(ReadJsonText("-0")->value.get<int64_t>(), 0);
}

TEST(FrontEndNumbers, EveryDoubleCorrectlyRounded) {
  struct Case {
    const char* text;
    uint64_t bits;
  };
  for (const Case& c : {
           // The rows sit where rounding is decided. From 2^53 on, doubles are 2 apart, so 2^53 +
           // 1 lies midway between 2^53 and 2^53 + 2 and goes to the even mantissa, ending in 0.
           // Likewise 2^53 + 3 lies midway between mantissas ending in 1 and 2 and goes up to 2.
           // Underflow gives zero with the sign kept and is no error.
           Case{"4.9e-324", 0x0000000000000001},                 // the smallest subnormal
           Case{"2.4703282292062327e-324", 0x0000000000000000},  // just below half of it
           Case{"2.4703282292062328e-324", 0x0000000000000001},  // just above half of it
           Case{"2.2250738585072009e-308", 0x000FFFFFFFFFFFFF},  // the largest subnormal
           Case{"2.2250738585072014e-308", 0x0010000000000000},  // the smallest normal
           Case{"1e-400", 0x0000000000000000},
           Case{"-1e-400", 0x8000000000000000},
           Case{"1e308", 0x7FE1CCF385EBC8A0},
           Case{"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
           Case{"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF},  // rounds down to the largest
           Case{"9007199254740993", 0x4340000000000000},        // unsigned: checked as kind below
           Case{"9007199254740993.0", 0x4340000000000000},      // 2^53 + 1: ties to even
           Case{"9007199254740995.0", 0x4340000000000002},
           Case{"0.1", 0x3FB999999999999A},
           Case{"0.1000000000000000055511151231257827021181583404541015625", 0x3FB999999999999A},
           Case{"0.1000000000000000055511151231257827021181583404541015626", 0x3FB999999999999A},
           // Just below the midpoint of the largest subnormal and the smallest normal.
           Case{"2.225073858507201136057409796709131975934819546351645648e-308",
                0x000FFFFFFFFFFFFF},
           Case{"123456789012345678901234567890", 0x45F8EE90FF6C373E},
       }) {
    ExpectSameDocument(c.text);
    const Json value = ReadJsonText(c.text)->value;
    // 9007199254740993 without a fraction is an unsigned integer, held exactly, so its row has no
    // double to compare. The last row has no fraction either, but exceeds 2^64 and is a float.
    if (value.is_number_float()) {
      EXPECT_EQ(Bits(value.get<double>()), c.bits) << c.text;
    }
  }
  // A mantissa far longer than any double needs: every digit still counts.
  std::string longMantissa = "1." + std::string(800, '0') + "1";
  ExpectSameDocument(longMantissa);
  // Rounds up to 1.0, so the carry has to run through the whole mantissa.
  ExpectSameDocument("0." + std::string(800, '9'));
  ExpectSameDocument(std::string(300, '7'));
  // These exponents exceed 64 bits themselves. Neither is a range error: the first underflows to
  // zero, and a zero mantissa stays zero whatever its exponent.
  ExpectSameDocument("[1e-99999999999999999999, 0e99999999999999999999]");
}

TEST(FrontEndNumbers, RefusesWhatTheLibraryRefuses) {
  // Mostly broken grammar, plus well-formed numbers beyond the largest double. 1.8e308 is refused,
  // while 1.7976931348623158e308 in the test above still rounds down to a finite value.
  for (const char* text :
       {"-",    "--1", "+1",    "01",     "-01",     "00",       "1.",
        "1.e5", ".5",  "-.5",   "1e",     "1e+",     "1E-",      "1ee2",
        "0x10", "1,",  "[1.]",  "[-]",    "NaN",     "Infinity", "-Infinity",
        "- 1",  "1 2", "1e309", "-1e309", "1.8e308", "[1e400]",  "{\"a\":-2e999}"}) {
    ExpectBothRefuse(text);
  }
  // Too large for a double: not a parse error but the library's range error, unchanged.
  EXPECT_THROW(ParseDocument("[1e309]"), Json::out_of_range);
}

TEST(FrontEndStrings, EscapesAndUtf8AsTheLibraryReadsThem) {
  // The UTF-8 rows are the edges of the valid ranges: U+0080 and U+07FF, U+0800, U+D7FF and U+E000
  // on either side of the surrogates, U+FFFF, U+10000 and U+10FFFF. A zero character is allowed
  // when written as an escape.
  for (const char* text : {
           R"("")",
           R"("plain text")",
           R"("\"\\\/\b\f\n\r\t")",
           R"("\u0041\u00e9\u20AC")",
           R"("\u0000")",
           R"("a\u0000b")",
           R"("\uD83D\uDE00")",
           R"("\ud83d\ude00")",
           R"("\uDBFF\uDFFF")",
           R"("x\uD800\uDC00y")",
           "\"\x7F\"",
           "\"\xC2\x80\"",
           "\"\xDF\xBF\"",
           "\"\xE0\xA0\x80\"",
           "\"\xED\x9F\xBF\"",
           "\"\xEE\x80\x80\"",
           "\"\xEF\xBF\xBF\"",
           "\"\xF0\x90\x80\x80\"",
           "\"\xF4\x8F\xBF\xBF\"",
           "\"\xC3\xA9t\xC3\xA9 \\n \xF0\x9F\x98\x80\"",
           // Long runs, to reach the scan that takes sixteen bytes at a time.
           "\"0123456789abcdef0123456789abcdef\\u00e9\xC3\xA9 0123456789abcdef\"",
       }) {
    ExpectSameDocument(text);
  }
  // The length is given because a string built from the bare literal would stop at the zero byte.
  EXPECT_EQ(ReadJsonText(R"("a\u0000b")")->value.get<std::string>(), std::string("a\0b", 3));
  // The pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which takes four bytes in
  // UTF-8.
  EXPECT_EQ(ReadJsonText(R"("\uD83D\uDE00")")->value.get<std::string>(), "\xF0\x9F\x98\x80");
}

TEST(FrontEndStrings, RefusesLoneSurrogatesBadEscapesAndIllFormedUtf8) {
  // The ill-formed bytes lie just outside those edges: C1 BF, E0 9F BF and F0 8F BF BF are
  // overlong forms, ED A0 80 encodes a surrogate, and F4 90 80 80 would be U+110000. In the cut
  // sequences the closing quote stands where a continuation byte is due. The last row has its bad
  // byte after 26 good ones, beyond a first block of sixteen.
  for (const char* text : {
           R"("\uD800")",
           R"("\uDBFF")",
           R"("\uDC00")",
           R"("\uDFFF")",
           R"("\uD800\u0041")",
           R"("\uD800\uD800")",
           R"("\uD800\n")",
           R"("\uD800x")",
           R"("\uD800\")",
           R"("\u12G4")",
           R"("\u12")",
           R"("\x41")",
           R"("\U0041")",
           R"("\)",
           R"("abc)",
           "\"\x01\"",
           "\"\x1F\"",
           "\"\t\"",
           "\"\n\"",
           "\"\x80\"",
           "\"\xBF\"",
           "\"\xC0\x80\"",
           "\"\xC1\xBF\"",
           "\"\xC2\"",
           "\"\xC2\x7F\"",
           "\"\xE0\x80\x80\"",
           "\"\xE0\x9F\xBF\"",
           "\"\xED\xA0\x80\"",
           "\"\xED\xBF\xBF\"",
           "\"\xE1\x80\"",
           "\"\xF0\x80\x80\x80\"",
           "\"\xF0\x8F\xBF\xBF\"",
           "\"\xF4\x90\x80\x80\"",
           "\"\xF5\x80\x80\x80\"",
           "\"\xFF\"",
           "\"\xF0\x90\x80\"",
           "\"0123456789abcdef0123456789\xFF\"",
       }) {
    ExpectBothRefuse(text);
  }
}

TEST(FrontEndText, WhiteSpaceByteOrderMarkAndLiterals) {
  for (const char* text :
       {" \t\r\n[ 1 ,\t2 ]\r\n ", "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF 1", "true", "false", "null",
        " [true,false,null] ", "{ }", "[ ]", "[[],{},[[]]]", "{\"a\" : { \"b\" :[ ] } }"}) {
    ExpectSameDocument(text);
  }
  // A byte order mark counts only when whole, once, and at the very start, and alone it leaves an
  // empty text. Form feed and vertical tab are not JSON white space, though C's isspace accepts
  // them. The 1 after the no-break space is written \x31 because a hex escape would otherwise
  // swallow the digit.
  for (const char* text : {"",
                           " ",
                           "\xEF\xBB\xBF",
                           "\xEF\xBB",
                           "\xEF\xBB[1]",
                           "\xEF[1]",
                           " \xEF\xBB\xBF[1]",
                           "\xEF\xBB\xBF\xEF\xBB\xBF[1]",
                           "\f1",
                           "1\v",
                           "\xC2\xA0\x31",  // a no-break space, then 1
                           "[1,]",
                           "[,1]",
                           "{\"a\":1,}",
                           "{,}",
                           "{\"a\"}",
                           "{\"a\" 1}",
                           "{1:2}",
                           "[1 2]",
                           "[1]]",
                           "[1}",
                           "{\"a\":1]",
                           "tru",
                           "nul",
                           "True",
                           "nulll",
                           "[1] x",
                           "/* c */ 1",
                           "1 // c",
                           "'a'"}) {
    ExpectBothRefuse(text);
  }
}

TEST(FrontEndContainers, RepeatedKeysKeepTheLastValueAndMembersSortByName) {
  for (const char* text : {R"({"a":1,"a":2})", R"({"b":1,"a":[1,2],"b":{"c":3}})",
                           R"({"z":1,"y":2,"x":3,"a\u0000":4,"a":5})",
                           R"([{"k":[{"k":1}],"k":"last"}, {"k":null}])", R"({"":1,"":[]})"}) {
    ExpectSameDocument(text);
  }
  const Json last = ReadJsonText(R"({"b":1,"a":[1,2],"b":{"c":3}})")->value;
  // Pins the result without the library: b keeps its second value, and a comes first although the
  // text starts with b.
  EXPECT_EQ(last.dump(), R"({"a":[1,2],"b":{"c":3}})");
}

// A name that held an escape is decoded into the reader's one buffer, which the next string
// with an escape overwrites: names of open objects, nested ones and repeated ones among them,
// must keep their own text until their objects close.
TEST(FrontEndContainers, EscapedNamesOutliveTheNextDecodedString) {
  for (const char* text : {
           R"({"a\u0041":{"b\n":"v\t","c\"":2},"z\t":"\u00e9","a\u0041":3})",
           R"({"\u00e9":[{"\u00e8":1,"\u00e9":2}],"\u00e9x":{"\n\n":{"\t":"\r"}}})",
           R"({"k\u0030":1,"k0":2,"k\u0030":"last","a\u0000b":[],"a":{}})",
       }) {
    ExpectSameDocument(text);
  }
  std::string many = "{";
  for (int i = 0; i < 1500; ++i) {
    many += "\"k\\u00" + std::to_string(30 + i % 10) + std::to_string(i) + "\":{\"\\t" +
            std::to_string(i) + "\":\"\\n\"},";
  }
  many += R"("\u0000":0})";
  ExpectSameDocument(many);
}

// Values and names wait in segments of 1,024 each: containers whose members
// straddle a segment, span many, or open after a deeper one gave its segments back, built as
// the library builds them; cut short, refused with everything pending let go (in a
// document's memory or not).
TEST(FrontEndContainers, ContainersAcrossTheStacksSegments) {
  std::string objects = "[";
  for (int i = 0; i < 5000; ++i) {
    objects += R"({"c":)" + std::to_string(i) + R"(,"a":"s","c":[)" + std::to_string(i) + "]},";
  }
  objects += "0]";
  std::string members = "{";
  // The keys repeat 2,500 members apart: i = 3000 and i = 500 both give k500, which must end as
  // [500]. The repeats are therefore found across segments, and 2,501 distinct members remain.
  for (int i = 3000; i > 0; --i) {
    members += "\"k" + std::to_string(i % 2500) + "\":[" + std::to_string(i) + "],";
  }
  members += R"("":0})";
  std::string levels;
  // None of the six arrays closes before the innermost one, so 6 * 700 = 4,200 numbers are pending
  // at once. Each level then takes one more object after its deeper neighbour has closed.
  for (int level = 0; level < 6; ++level) {
    levels += "[";
    for (int i = 0; i < 700; ++i) levels += std::to_string(level * 1000 + i) + ",";
  }
  levels += "[]";
  for (int level = 0; level < 6; ++level) levels += R"(,{"after":[1,2,3]}])";
  for (const std::string* text : {&objects, &members, &levels}) {
    ExpectSameDocument(*text);
    // Dropping the last byte leaves only the outermost container open, with all its children
    // built.
    ExpectBothRefuse(text->substr(0, text->size() - 1));
    DocumentArena arena;
    // Declared after the arena, so the scope ends before the arena it points to is destroyed. The
    // cut at two thirds stops with containers still open.
    const ArenaScope scope(&arena);
    EXPECT_FALSE(ReadJsonText(text->substr(0, text->size() * 2 / 3)).has_value());
  }
}

TEST(FrontEndContainers, DepthOfTheTextUpToTheLimit) {
  auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
  };
  const auto deepest = ReadJsonText(nested(kMaxNestingDepth));
  ASSERT_TRUE(deepest.has_value());
  EXPECT_EQ(deepest->depth, kMaxNestingDepth);
  // The limit is inclusive: kMaxNestingDepth levels pass and one more is refused.
  EXPECT_FALSE(ReadJsonText(nested(kMaxNestingDepth + 1)).has_value());
  // The depth is the text's: a repeated key may replace a deep value by a shallow one, and
  // the text still nested that deep.
  EXPECT_EQ(ReadJsonText(R"({"a":[[1]],"a":1})")->depth, 3u);
  EXPECT_EQ(ReadJsonText("1")->depth, 0u);
  // An empty container counts as a level, while a bare scalar has depth 0.
  EXPECT_EQ(ReadJsonText("[]")->depth, 1u);
}

// A zero byte ends the text for the library, which would keep what comes before it and drop
// the rest; it is refused instead, in the library's words for a stray character there.
TEST(ZeroByte, RefusedWithTheLibrarysMessageForThatPlace) {
  using namespace std::string_literals;
  // The text is a std::string, built with the s suffix, because a const char* would end at the
  // zero byte under test.
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string prefix = "Parsing string to json failed: [json.exception.parse_error.101] ";
  // Columns count from 1 and start again after a line break: in the fourth case the zero byte is
  // the ninth character of the second line.
  for (const Case& c : {
           Case{"[1]\0"s,
                "parse error at line 1, column 4: syntax error while parsing value - "
                "invalid literal; last read: '1]<U+0000>'; expected end of input"},
           Case{"[1]\0[2]"s,
                "parse error at line 1, column 4: syntax error while parsing value "
                "- invalid literal; last read: '1]<U+0000>'; expected end of input"},
           Case{"12\0"s,
                "parse error at line 1, column 3: syntax error while parsing value - "
                "invalid literal; last read: '12<U+0000>'; expected end of input"},
           Case{"{\"a\":\n true}  \0 x"s,
                "parse error at line 2, column 9: syntax error while parsing value - invalid "
                "literal; last read: '\"a\":<U+000A> true}  <U+0000>'; expected end of input"},
           // Where the library already refuses, its message stays as it is.
           Case{"[1,\0 2]"s,
                "parse error at line 1, column 4: syntax error while parsing value - "
                "unexpected end of input; expected '[', '{', or a literal"},
           Case{"\"a\0\""s,
                "parse error at line 1, column 3: syntax error while parsing value - "
                "invalid string: control character U+0000 (NUL) must be escaped to "
                "\\u0000; last read: '\"a<U+0000>'"},
       }) {
    EXPECT_FALSE(ReadJsonText(c.text).has_value());
    try {
      ParseDocument(c.text);
      // Without this, a text that ParseDocument accepts would pass the test unnoticed, since the
      // checks below run only when it throws.
      ADD_FAILURE() << "accepted a text with a zero byte";
    } catch (const OrvanException& e) {
      EXPECT_EQ(e.Code(), ERR_PARSE_FAILED);
      EXPECT_EQ(std::string(e.what()), prefix + c.message);
    }
  }
}

}  // namespace
}  // namespace zep
