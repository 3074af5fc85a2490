// Strict conversions of text to numbers. The whole text must be one number: leading white
// space is skipped, nothing may follow (trailing white space included), and a range error
// is a failure. Every failure raises 10012 with the caller's message; no text of the
// run-time library reaches the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zep {

// Decimal and hexadecimal forms and the words for infinity and NaN in any letter case.
double TextToDouble(const std::string& text, std::string_view message);
// Converted to single precision directly, not through a double.
float TextToFloat(const std::string& text, std::string_view message);
// Base 10.
uint64_t TextToUInt64(const std::string& text, std::string_view message);

}  // namespace zep
