// Small text helpers of the host: case-insensitive names, number and byte-exact string display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zephost {

std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);

// Shortest text that reads back to the same double; "NaN", "Inf", "-Inf" for non-finite values.
std::string FormatNumber(double value);

// UTF-8 as the host takes it, one rule for the text it shows and the keys it reads: the
// shortest form of a code point up to U+10FFFF that is not a surrogate.
// The length of the sequence that `first` begins (1 to 4); 0 for a byte that begins none (a
// continuation byte, 0xC0 and 0xC1, which could only begin overlong forms, 0xF5 and up).
int Utf8LengthOf(unsigned char first);
// The code point of `sequence`, bytes of the length its first byte begins; -1 when they are
// not valid UTF-8 (a byte that does not continue it, an overlong form, a surrogate, a code
// point past U+10FFFF, or another length).
int32_t Utf8CodePoint(std::string_view sequence);
// One character of bytes read one at a time: `first`, then what next() gives (a byte, or -1
// at the end). Its code point; 0xFFFD for bytes that are no valid sequence, read up to the
// first that cannot continue it; -1 (or `first` when it is negative) when the bytes end.
template <typename NextByte>
int32_t ReadUtf8Character(int first, NextByte&& next) {
  if (first < 0x80) return first;
  const int length = Utf8LengthOf(static_cast<unsigned char>(first));
  if (length == 0) return 0xFFFD;
  char sequence[4] = {static_cast<char>(first)};
  for (int k = 1; k < length; ++k) {
    const int byte = next();
    if (byte < 0) return -1;
    sequence[k] = static_cast<char>(byte);
    if ((byte & 0xC0) != 0x80) return 0xFFFD;
  }
  const int32_t code = Utf8CodePoint(std::string_view(sequence, static_cast<size_t>(length)));
  return code < 0 ? 0xFFFD : code;
}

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
