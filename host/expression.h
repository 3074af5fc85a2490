// Expressions of the script language: numbers, strings, variables, arithmetic.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zephost {

struct Value {
  bool isString = false;
  double number = 0;
  std::string text;
  static Value Number(double x) { return Value{false, x, {}}; }
  static Value Text(std::string s) { return Value{true, 0, std::move(s)}; }
};

struct ExpressionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using VariableLookup = std::function<std::optional<Value>(const std::string& name)>;

// Evaluates the whole text; throws ExpressionError for anything left over or malformed.
Value Evaluate(std::string_view text, const VariableLookup& lookup);
double EvaluateNumber(std::string_view text, const VariableLookup& lookup);
std::string EvaluateString(std::string_view text, const VariableLookup& lookup);

// The first position from `pos` on, outside quotes, parentheses, brackets and braces, at which
// `stop` holds; the text's size when there is none.
size_t FindTopLevel(std::string_view text, size_t pos,
                    const std::function<bool(std::string_view text, size_t at)>& stop);

// Splits at top-level occurrences of `separator` (outside quotes, parentheses and braces).
std::vector<std::string> SplitTopLevel(std::string_view text, char separator);

}  // namespace zephost
