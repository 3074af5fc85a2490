#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "json/writing/text_output.h"

namespace zep {
namespace {

std::string LibraryDump(const Json& value, int indent) {
  try {
    return std::string(value.dump(indent, ' ', false, Json::error_handler_t::strict));
  } catch (const Json::type_error& e) {
    return std::string("refused: ") + e.what();
  }
}

std::string ModuleDump(const Json& value, int indent) {
  try {
    return std::string(DumpJson(value, indent).View());
  } catch (const Json::type_error& e) {
    return std::string("refused: ") + e.what();
  }
}

// Byte for byte the library's text at every indentation the operation allows, and the same
// refusal for strings that are not UTF-8.
TEST(DumpJson, TheLibrarysTextAtEveryIndentation) {
  Json large = Json::array();
  for (int i = 0; i < 5000; ++i) large.push_back({{"n", i}, {"s", std::string(i % 40, 'x')}});
  const Json documents[] = {
      Json(),
      Json::parse(R"({"b":[1,2.5,-3,1e300,-0.0,18446744073709551615],"a":{"x":null,"y":true}})"),
      Json::parse(R"([[],{},[[]],{"":{}}])"),
      Json(std::string("tab\t nl\n quote\" back\\ nul\0 del\x7F \xC3\xA9", 30)),
      Json(std::string("\xFF")),
      Json::array({"ok", std::string("\xC3")}),
      Json(1.0 / 3),
      large,
  };
  for (const Json& document : documents) {
    for (int indent = -1; indent <= 10; ++indent) {
      EXPECT_EQ(ModuleDump(document, indent), LibraryDump(document, indent))
          << "indent " << indent << ": " << LibraryDump(document, -1).substr(0, 80);
    }
  }
}

// The module writes strings itself: every control character, each boundary of well-formed
// UTF-8 and the ill-formed sequences next to them, in values and in keys, must come out as
// the library writes them or be refused with its message.
TEST(DumpJson, StringsAndKeysAsTheLibraryWritesThem) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  // The first and last character of each range of well-formed sequences.
  const std::string boundaries = std::string("\x7F \xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF ") +
                                 "\xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF";
  const std::string texts[] = {
      controls,           boundaries,
      "\xC0\x80",         "\xC1\xBF",
      "\xE0\x9F\xBF",     "\xED\xA0\x80",
      "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80", "\x80",
      "ok\xE2\x82",       "\xE2\x82\xACok\xF0\x9F",
      "a\xC3\xA9\xC3",    std::string(600, '"'),
  };
  for (const std::string& text : texts) {
    const Json documents[] = {Json(text), Json::object({{text, text}}), Json::array({1, text})};
    for (const Json& document : documents) {
      for (int indent : {-1, 0, 3}) {
        EXPECT_EQ(ModuleDump(document, indent), LibraryDump(document, indent))
            << "indent " << indent << ", text of " << text.size() << " bytes";
      }
    }
  }
}

// Numbers at the ends of their kinds, and a nesting whose indentation outgrows the library's
// first indentation buffer of 512 spaces.
TEST(DumpJson, NumbersAndDeepIndentationAsTheLibraryWritesThem) {
  Json deep = Json::array({1});
  for (int level = 0; level < 70; ++level) deep = Json::object({{"k", Json::array({deep, 2})}});
  const Json documents[] = {
      Json::array({INT64_MIN, INT64_MAX, UINT64_MAX, 0, -0.0, 5e-324, 1.7976931348623157e308, 0.1,
                   1e21, 1e-7, 123456789012345680.0}),
      Json(std::nan("")),
      Json::array({HUGE_VAL, -HUGE_VAL}),
      deep,
  };
  for (const Json& document : documents) {
    for (int indent = -1; indent <= 10; ++indent) {
      EXPECT_EQ(ModuleDump(document, indent), LibraryDump(document, indent)) << "indent " << indent;
    }
  }
}

// Kinds the module never stores are still written, by the library itself.
TEST(DumpJson, BinaryValuesAsTheLibraryWritesThem) {
  const Json document = Json::array({1, Json::binary({1, 2, 3}, 7), Json::binary({})});
  for (int indent = -1; indent <= 10; ++indent) {
    EXPECT_EQ(ModuleDump(document, indent), LibraryDump(document, indent)) << "indent " << indent;
  }
}

TEST(DumpJson, TheTextEndsWithItsTerminator) {
  const DumpedText text = DumpJson(Json::parse(R"({"a":[1,2]})"), -1);
  EXPECT_EQ(text.View(), R"({"a":[1,2]})");
  EXPECT_EQ(std::string(text.CString()), R"({"a":[1,2]})");
}

// One buffer serves dump after dump: each text replaces the last whole, however long the last
// was and whoever wrote it (the writer, the library's serialiser for binary values, or a
// refusal that stopped half way), and a text that fits is written without growing the room.
TEST(DumpJson, AKeptBufferHoldsOnlyTheLatestText) {
  const Json large =
      Json::parse(R"({"long": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1.5, true]})");
  const Json binary = Json::array({Json::binary({1, 2})});
  const Json notUtf8 = Json::array({"fine", std::string("\xFF")});
  const Json small = Json::parse(R"([1])");
  DumpedText text;
  for (const Json* value : {&large, &small, &binary, &large, &notUtf8, &small, &large}) {
    for (const int indent : {-1, 0, 4}) {
      const std::string expected = LibraryDump(*value, indent);
      std::string got;
      try {
        DumpJson(*value, indent, text);
        got = std::string(text.View());
        EXPECT_EQ(std::string(text.CString()), got);
      } catch (const Json::type_error& e) {
        got = std::string("refused: ") + e.what();
      }
      EXPECT_EQ(got, expected) << "indent " << indent << " after another text";
    }
  }
  const std::size_t room = text.Capacity();
  DumpJson(large, 4, text);
  EXPECT_EQ(text.Capacity(), room);
}

// A buffer above the bound is given back; one within it keeps its room for the next dump.
TEST(DumpedText, KeepAtMostFreesOnlyABufferAboveTheBound) {
  const Json document = Json(std::string(100000, 'x'));
  DumpedText text;
  DumpJson(document, -1, text);
  const std::size_t room = text.Capacity();
  ASSERT_GT(room, 100000U);
  text.KeepAtMost(room);
  EXPECT_EQ(text.Capacity(), room);
  EXPECT_EQ(text.Size(), 0U);
  text.KeepAtMost(room - 1);
  EXPECT_EQ(text.Capacity(), 0U);
  DumpJson(document, -1, text);
  EXPECT_EQ(text.View(), LibraryDump(document, -1));
}

}  // namespace
}  // namespace zep
