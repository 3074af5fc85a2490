// The bytes of a string that pass as they are, found sixteen at a time: the reader of a text
// copies them without looking further, and the dump writes them without escaping. Both stop
// at the same bytes: a quote, a backslash, a control character or a byte of a multi-byte
// character.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zep::json_text {

// True for the bytes a string copies as they are without looking further. One load from a
// table instead of four compares: the short strings that make most names and values end before
// a whole block is left, so that their bytes are all looked at one by one.
inline constexpr struct PlainAsciiTable {
  bool plain[256] = {};
  constexpr PlainAsciiTable() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
} kPlainAscii;

inline bool IsPlainAscii(unsigned char c) { return kPlainAscii.plain[c]; }

// The first byte at or after `p` that ends a run of plain ASCII: a quote, a backslash, a
// control character or a byte of a multi-byte sequence.
inline const char* SkipPlainAscii(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, both the control characters and every byte from 0x80 are below 0x20.
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    const int mask = _mm_movemask_epi8(special);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && IsPlainAscii(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace zep::json_text
