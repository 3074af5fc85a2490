// White space between the tokens of a JSON text, skipped sixteen bytes at a time where a run
// is long (the indentation of a pretty-printed text) and decided on its first bytes where it is
// short or absent (compact text, the space after a colon). Internal to the front end.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zep::json_text {

// The four white-space characters of JSON, and no others: a form feed, a vertical tab or a
// no-break space ends white space as any other byte does.
inline bool IsWhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The first byte at or after `p` that is not white space, or `end`, for a run of white space
// that goes on at least to `p`. Reads no byte at or past `end`: the last bytes of a text, fewer
// than a block, go one by one. Kept out of line, so that the readers of compact text, which
// never come here, stay as small as they were without it.
[[gnu::noinline]] inline const char* SkipWhiteSpaceRun(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i tab = _mm_set1_epi8('\t');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i white = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, newline)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, tab)));
    // One bit per byte that is not white space; the lowest is where the run ends.
    const auto others = static_cast<unsigned>(_mm_movemask_epi8(white)) ^ 0xFFFFu;
    if (others != 0) return p + __builtin_ctz(others);
    p += 16;
  }
#endif
  while (p != end && IsWhiteSpace(*p)) ++p;
  return p;
}

// The first byte at or after `p` that is not white space, or `end`.
inline const char* SkipWhiteSpace(const char* p, const char* end) {
  // Between most tokens there is no white space or one byte of it; a block is loaded only
  // for a run of two bytes or more.
  if (p == end || !IsWhiteSpace(*p)) return p;
  ++p;
  if (p == end || !IsWhiteSpace(*p)) return p;
  return SkipWhiteSpaceRun(p + 1, end);
}

}  // namespace zep::json_text
