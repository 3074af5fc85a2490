// The front end reads white space and the bodies of strings sixteen bytes at a time and the
// last bytes of a text one by one. Whatever ends a run (a closing quote, a backslash, a control
// byte, a byte of a multi-byte character, well-formed or not, a byte that is not white space)
// may fall on any byte of a block, or in the tail after the last whole block: at each of them
// the text must be taken or refused as the library does, and a refusal must be worded as the
// library words it, at the same line and column.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/orvan_exception.h"
#include "json/reading/depth_limited_parser.h"
#include "json/reading/front_end.h"
#include "json/same_tree.h"
#include "json/writing/text_output.h"

namespace zep {
namespace {

const std::string kPrefix = "Parsing string to json failed: [json.exception.parse_error.101] ";

// Two blocks: whatever comes after `offset` plain bytes lies on every byte of both.
constexpr int kOffsets = 32;

// Enough text after a string that the bytes ending it are read in a block, not in the tail.
const std::string kLongTail = R"(, "0123456789abcdef0123456789abcdef"])";

// The parts one after another, in one string.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

void ExpectSameDocument(const std::string& text) {
  const std::optional<ParsedDocument> ours = ReadJsonText(text);
  ASSERT_TRUE(ours.has_value()) << "the front end refuses " << text;
  EXPECT_EQ(zeptest::TreeDifference(ours->value, Json::parse(text)), "") << text;
}

// The front end steps aside and the library refuses with `message` (after the prefix).
void ExpectRefused(const std::string& text, const std::string& message) {
  EXPECT_FALSE(ReadJsonText(text).has_value()) << "the front end accepts " << text;
  try {
    ParseDocument(text);
    ADD_FAILURE() << "accepted: " << text;
  } catch (const OrvanException& e) {
    EXPECT_EQ(e.Code(), ERR_PARSE_FAILED);
    EXPECT_EQ(std::string(e.what()), kPrefix + message);
  }
}

// The library's words for an error at `column` of the first line, while it reads a value.
std::string At(int column, std::initializer_list<std::string_view> rest) {
  std::string message = Cat({"parse error at line 1, column ", std::to_string(column),
                             ": syntax error while parsing value - "});
  for (const std::string_view part : rest) message.append(part);
  return message;
}

// Strings whose first `offset` bytes are plain, then what ends or interrupts the plain run:
// inside an array, once with a long text after it and once at the very end of the text.
TEST(BlockScan, StringsTakenAtEveryOffsetOfABlock) {
  const char* const interruptions[] = {
      "",                          // the closing quote itself
      R"(\n)",                     // an escape, then more plain bytes
      R"(\u00e9\uD83D\uDE00)",     // escapes of two and four bytes
      "\xC3\xA9",                  // a character of two bytes, straddling the blocks' seam
      "\xE2\x82\xAC\xE2\x82\xAC",  // a run of characters of three bytes
      "\xF0\x9F\x98\x80z",         // four bytes, then plain again
      "\x7F",                      // the highest plain byte
  };
  for (int offset = 0; offset < kOffsets; ++offset) {
    const std::string plain(static_cast<std::size_t>(offset), 'a');
    for (const char* interruption : interruptions) {
      const std::string string = Cat({"\"", plain, interruption, "\""});
      ExpectSameDocument(Cat({"[", string, kLongTail}));
      ExpectSameDocument(Cat({"[", string, "]"}));
      ExpectSameDocument(string);
      ExpectSameDocument(Cat({"{", string, ":", string, "}"}));
    }
  }
}

TEST(BlockScan, StringsRefusedAtEveryOffsetOfABlockInTheLibrarysWords) {
  for (int offset = 0; offset < kOffsets; ++offset) {
    const std::string plain(static_cast<std::size_t>(offset), 'a');
    const std::string read = Cat({"last read: '\"", plain});
    // The column of the byte that ends the plain run, after `["`.
    const int column = offset + 3;
    const std::string start = Cat({"[\"", plain});
    for (const std::string& tail : {kLongTail, std::string("\"]")}) {
      ExpectRefused(Cat({start, "\x01", tail}),
                    At(column, {"invalid string: control character U+0001 (SOH) must be escaped "
                                "to \\u0001; ",
                                read, "<U+0001>'"}));
      ExpectRefused(Cat({start, "\x1F", tail}),
                    At(column, {"invalid string: control character U+001F (US) must be escaped "
                                "to \\u001F; ",
                                read, "<U+001F>'"}));
      ExpectRefused(Cat({start, "\t", tail}),
                    At(column, {"invalid string: control character U+0009 (HT) must be escaped "
                                "to \\u0009 or \\t; ",
                                read, "<U+0009>'"}));
      ExpectRefused(
          Cat({start, "\\q", tail}),
          At(column + 1, {"invalid string: forbidden character after backslash; ", read, "\\q'"}));
      ExpectRefused(Cat({start, "\xFF", tail}),
                    At(column, {"invalid string: ill-formed UTF-8 byte; ", read, "\xFF'"}));
      ExpectRefused(Cat({start, "\x80", tail}),
                    At(column, {"invalid string: ill-formed UTF-8 byte; ", read, "\x80'"}));
      // A sequence cut short by the next byte: the library names that byte's column.
      ExpectRefused(Cat({start, "\xE2\x82", tail}),
                    At(column + 2, {"invalid string: ill-formed UTF-8 byte; ", read, "\xE2\x82",
                                    tail.substr(0, 1), "'"}));
      // An overlong form: its second byte is the one refused.
      ExpectRefused(Cat({start, "\xE0\x80\x80", tail}),
                    At(column + 1, {"invalid string: ill-formed UTF-8 byte; ", read, "\xE0\x80'"}));
    }
    // The text ends inside the string, after a plain byte or in the middle of a character.
    ExpectRefused(start, At(column, {"invalid string: missing closing quote; ", read, "'"}));
    ExpectRefused(Cat({start, "\xC3"}),
                  At(column + 1, {"invalid string: ill-formed UTF-8 byte; ", read, "\xC3'"}));
  }
}

// Runs of white space of every length up to three blocks, before and after values, taken;
// a run that a byte which only looks like white space ends is refused where that byte is.
TEST(BlockScan, WhiteSpaceRunsOfEveryLength) {
  const std::string mixed = " \n \t  \r\n";
  for (int length = 0; length < 48; ++length) {
    std::string run;
    for (int i = 0; i < length; ++i) run += mixed[static_cast<std::size_t>(i) % mixed.size()];
    ExpectSameDocument(Cat({run, "[", run, "1", run, ",", run, "{", run, "\"k\"", run, ":", run,
                            "[]", run, "}", run, "]", run}));
    ExpectSameDocument(Cat({run, "true", run}));
    const std::string spaces(static_cast<std::size_t>(length), ' ');
    const int column = length + 2;
    ExpectRefused(Cat({"[", spaces, "\f1", kLongTail}),
                  At(column, {"invalid literal; last read: '[", spaces, "<U+000C>'"}));
    ExpectRefused(Cat({"[", spaces, "\v"}),
                  At(column, {"invalid literal; last read: '[", spaces, "<U+000B>'"}));
    // After a value the library reads the run and the stray byte as one token.
    const std::string inArray =
        Cat({"parse error at line 1, column ", std::to_string(column + 1),
             ": syntax error while parsing array - invalid literal; last read: '1", spaces});
    ExpectRefused(Cat({"[1", spaces, "\xC2\xA0", kLongTail}),
                  Cat({inArray, "\xC2'; expected ']'"}));
    ExpectRefused(Cat({"[1", spaces, "x"}), Cat({inArray, "x'; expected ']'"}));
  }
}

// The dump finds the bytes it escapes sixteen at a time too: every one of them, and every
// character beyond ASCII, well-formed or not, after every number of plain bytes up to two
// blocks, is written as the library writes it, or refused with its message.
TEST(BlockScan, DumpEscapesAtEveryOffsetOfABlock) {
  auto dump = [](const Json& value, int indent) {
    try {
      return std::string(DumpJson(value, indent).View());
    } catch (const Json::type_error& e) {
      return Cat({"refused: ", e.what()});
    }
  };
  std::vector<std::string> written = {
      "\"", "\\", "/", "\x7F", "\xC3\xA9", "\xE2\x82\xAC\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (int c = 0; c < 0x20; ++c) written.emplace_back(1, static_cast<char>(c));
  const std::string refused = "refused: [json.exception.type_error.316] ";
  for (int offset = 0; offset < kOffsets; ++offset) {
    const std::string plain(static_cast<std::size_t>(offset), 'a');
    for (const std::string& bytes : written) {
      for (const std::string& after : {std::string(), std::string(20, 'z')}) {
        const std::string string = Cat({plain, bytes, after});
        const Json value = Json::object({{string, string}});
        for (int indent : {-1, 2}) {
          EXPECT_EQ(dump(value, indent),
                    std::string(value.dump(indent, ' ', false, Json::error_handler_t::strict)))
              << offset;
        }
      }
    }
    EXPECT_EQ(dump(Json(Cat({plain, "\xFF", std::string(20, 'z')})), -1),
              Cat({refused, "invalid UTF-8 byte at index ", std::to_string(offset), ": 0xFF"}));
    EXPECT_EQ(dump(Json(Cat({plain, "\xE2\x82", "z"})), -1),
              Cat({refused, "invalid UTF-8 byte at index ", std::to_string(offset + 2), ": 0x7A"}));
    EXPECT_EQ(dump(Json(Cat({plain, "\xE2\x82"})), -1),
              Cat({refused, "incomplete UTF-8 string; last byte: 0x82"}));
  }
}

}  // namespace
}  // namespace zep
