#include <gtest/gtest.h>

#include <string>

#include "json/text_output.h"

namespace zep {
namespace {

std::string LibraryDump(const Json& value, int indent) {
  try {
    return value.dump(indent, ' ', false, Json::error_handler_t::strict);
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

TEST(DumpJson, TheTextEndsWithItsTerminator) {
  const DumpedText text = DumpJson(Json::parse(R"({"a":[1,2]})"), -1);
  EXPECT_EQ(text.View(), R"({"a":[1,2]})");
  EXPECT_EQ(std::string(text.CString()), R"({"a":[1,2]})");
}

}  // namespace
}  // namespace zep
