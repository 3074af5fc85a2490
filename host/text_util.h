// Small text helpers of the host: case-insensitive names, number and byte-exact string display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephost {

std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);

// Shortest text that reads back to the same double; "NaN", "Inf", "-Inf" for non-finite values.
std::string FormatNumber(double value);

// Bytes as they are, except control bytes (\r \n \t \xHH) and bytes that are not part of valid
// UTF-8 (\xHH). With escapeBackslash, a backslash is shown as two.
std::string EscapeBytes(std::string_view bytes, bool escapeBackslash = false);

bool HasControlBytes(std::string_view bytes);

bool IsNameChar(char c);  // letters, digits and '_'
// Splits "word rest" where word is the leading name.
void SplitWord(const std::string& line, std::string& word, std::string& rest);
// The blank-separated words of a text.
std::vector<std::string> Words(const std::string& text);

}  // namespace zephost
