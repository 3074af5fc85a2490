// The script language's expressions.
#include <gtest/gtest.h>

#include <cmath>

#include "expression.h"
#include "text_util.h"

namespace {

// Knows x and s only. For any other name it returns nullopt, which is how "y" becomes an error
// below.
zephost::VariableLookup Variables() {
  return [](const std::string& name) -> std::optional<zephost::Value> {
    if (name == "x") return zephost::Value::Number(2.5);
    if (name == "s") return zephost::Value::Text("ab");
    return std::nullopt;
  };
}

TEST(Expression, Numbers) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // 2^53 + 1 has no double of its own and rounds back to 2^53. The power binds tighter than the
  // sign, so -2^2 is -(2^2), and it groups from the right: 2^3^2 is 2^9. In the last case the NUL
  // counts: 2 + 2 = 4.
  const Case cases[] = {
      {"1", "1"},
      {"-3.5", "-3.5"},
      {"2^53", "9007199254740992"},
      {"2^53 + 1", "9007199254740992"},
      {"-2^2", "-4"},
      {"2^3^2", "512"},
      {"(1 + 2) * 3", "9"},
      {"7 / 2", "3.5"},
      {"1 - 2 - 3", "-4"},
      {"NaN", "NaN"},
      {"-inf", "-Inf"},
      {"INF", "Inf"},
      {"0x1F", "31"},
      {"1e-9", "1e-09"},
      {"x * 2", "5"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"-0", "-0"},
      {"3 == 3", "1"},
      {"s == \"ab\"", "1"},
      {"strlen(s + \"\\0c\")", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zephost::FormatNumber(zephost::EvaluateNumber(c.text, Variables())), c.shown);
  }
}

TEST(Expression, Strings) {
  // The length 10 is given because of the NUL inside, and the literal is split because \xFF would
  // otherwise take "ab" as further hex digits.
  EXPECT_EQ(zephost::EvaluateString("\"a\\n\\t\\r\\\\\\\"\\x00\\xFF\" + s", Variables()),
            std::string("a\n\t\r\\\"\0\xFF"
                        "ab",
                        10));
  // Valid UTF-8 passes, a stray 0xFF is escaped, and a backslash stays single.
  EXPECT_EQ(zephost::EscapeBytes(std::string("a\r\n\t\x01\xFF\xC3\xA9\\", 9)),
            "a\\r\\n\\t\\x01\\xFF\xC3\xA9\\");
}

TEST(Expression, Errors) {
  for (const char* bad : {"", "1 +", "(1", "\"abc", "y", "\"a\" + 1", "\"\\q\"", "1 2", "12abc"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(zephost::Evaluate(bad, Variables()), zephost::ExpressionError);
  }
}

}  // namespace
