// Well-formed UTF-8 as the JSON library reads and writes it: no overlong forms, no surrogates,
// nothing above U+10FFFF. The parser and the dump writer both rely on this one rule.
#pragma once

#include <cstddef>

namespace zep::json_text {

// The length of the well-formed multi-byte sequence at `p` (whose first byte is 0x80 or more),
// or 0 if there is none before `end`.
inline std::size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  const auto left = static_cast<std::size_t>(end - p);
  auto follows = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < left && p[i] >= low && p[i] <= high;
  };
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The length of the well-formed multi-byte sequences that follow one another from `p` (whose
// first byte is 0x80 or more) up to the first byte below 0x80 or `end`, or 0 if one of them is
// ill-formed. Text beyond ASCII comes in runs: each character is checked at once after the one
// before, instead of going back to the search for the next byte that needs a look.
inline std::size_t Utf8RunLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  do {
    const std::size_t length = Utf8SequenceLength(q, end);
    if (length == 0) return 0;
    q += length;
  } while (q != end && *q >= 0x80);
  return static_cast<std::size_t>(q - p);
}

}  // namespace zep::json_text
