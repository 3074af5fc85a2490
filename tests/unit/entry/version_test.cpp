/*
 * Checks the version report, both as a host command and through direct calls to the functions that
 * supply its parts. The command test matches the whole text against a fixed form, then expects the
 * same text in S_Value and in the printed notice. The compiler number is tested twice: with chosen
 * version parts, and against what the compiler says of itself. The last test covers the name
 * passed in.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "abi/host_abi.h"
#include "abi/orvan_exception.h"
#include "operations/version_info.h"
#include "zephost.h"

namespace {

TEST(Version, PrintsSixLinesOnlyWhenTypedAndAlwaysSetsSValue) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  const size_t noticesBefore = host.Notices().size();
  ASSERT_EQ(host.Run("JSONZEP_Version"), 0);
  const std::string text = *host.GetString("S_Value");
  // The day may start with a space, as __DATE__ pads days below 10 that way.
  const std::regex form(
      "\\{\n"
      "  \"builddate\": \"[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\",\n"
      "  \"compiler\": \"(GCC|Clang) [0-9]+\",\n"
      "  \"name\": \"JSON ZEP\",\n"
      "  \"version\": \"version-630-g9afa8fd\"\n"
      "\\}");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  const auto notices = host.Notices();
  ASSERT_EQ(notices.size(), noticesBefore + 1);
  EXPECT_EQ(notices.back().text, text + "\r");
  EXPECT_EQ(notices.back().flags, 0);

  // Emptied so that the comparison below proves the second run set it again.
  host.SetString("S_Value", "");
  ASSERT_EQ(host.Run("inproc JSONZEP_Version"), 0);
  EXPECT_EQ(host.Notices().size(), noticesBefore + 1) << "nothing printed from a procedure";
  EXPECT_EQ(*host.GetString("S_Value"), text);
}

TEST(Version, CompilerTextJoinsTheVersionPartsIntoOneNumber) {
  struct Case {
    const char* family;
    int major, minor, patch;
    const char* text;
  };
  // The number is major * 10000 + minor * 100 + patch: 9, 10, 11 gives 91011, and 14, 0, 6 gives
  // 140006 with the zeros kept.
  for (const Case& c :
       {Case{"GCC", 12, 2, 0, "GCC 120200"}, Case{"Clang", 14, 0, 6, "Clang 140006"},
        Case{"GCC", 9, 10, 11, "GCC 91011"}, Case{"Clang", 3, 4, 99, "Clang 30499"}}) {
    EXPECT_EQ(zep::CompilerText(c.family, c.major, c.minor, c.patch), c.text);
  }
}

// Checked against the compiler's own version text rather than its version macros, so that a
// wrong macro or a wrong family fails. Some builds name the major version alone there.
TEST(Version, CompilerTextNamesTheCompilerThatBuiltTheModule) {
  const std::string text = zep::BuildCompilerText();
  std::smatch built;
  ASSERT_TRUE(std::regex_match(text, built, std::regex("(GCC|Clang) ([0-9]+)"))) << text;
  // Held in a named string because the match results below point into it.
  const std::string own = __VERSION__;
  EXPECT_EQ(built[1] == "Clang",
            own.find("clang") != std::string::npos || own.find("Clang") != std::string::npos)
      << own;
  std::smatch parts;
  // Takes the first number in the text; the optional group stays unmatched when only a major
  // version is given.
  ASSERT_TRUE(std::regex_search(own, parts, std::regex("([0-9]+)(\\.([0-9]+)\\.([0-9]+))?")));
  const long number = std::stol(built[2]);
  EXPECT_EQ(number / 10000, std::stol(parts[1])) << own;
  if (parts[2].matched) {
    // For 12.2.0 the number is 120200, and its last four digits, 200, must equal 2 * 100 + 0.
    EXPECT_EQ(number % 10000, std::stol(parts[3]) * 100 + std::stol(parts[4])) << own;
  }
}

TEST(Version, EmptyNameIsRefused) {
  try {
    zep::GetVersionInfo("");
    FAIL();
  } catch (const zep::OrvanException& e) {
    EXPECT_EQ(e.Code(), 10004);
    EXPECT_EQ(std::string(e.what()), "GetVersionInfo: zepName can not be empty");
  }
  EXPECT_EQ(zep::GetVersionInfo("X").at("name"), "X");
}

}  // namespace
