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

  host.SetString("S_Value", "");
  ASSERT_EQ(host.Run("inproc JSONZEP_Version"), 0);
  EXPECT_EQ(host.Notices().size(), noticesBefore + 1) << "nothing printed from a procedure";
  EXPECT_EQ(*host.GetString("S_Value"), text);
}

TEST(Version, CompilerVersionIsTheNumericForm) {
#if defined(__clang__)
  EXPECT_EQ(zep::BuildCompilerText(),
            "Clang " + std::to_string(__clang_major__ * 10000 + __clang_minor__ * 100 +
                                      __clang_patchlevel__));
#elif defined(__GNUC__)
  EXPECT_EQ(zep::BuildCompilerText(),
            "GCC " + std::to_string(__GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__));
#endif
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
