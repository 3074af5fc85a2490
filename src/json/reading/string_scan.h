// Strings of a JSON text under the library's rules: every escape, surrogate pairs joined,
// lone surrogates, raw control characters and ill-formed UTF-8 refused. Internal to the
// front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/plain_ascii_scan.h"
#include "json/utf8.h"

namespace zep::json_text {

// Skips the well-formed multi-byte UTF-8 sequences that follow one another from `p` (a byte
// >= 0x80). Returns nullptr at an ill-formed sequence.
inline const char* SkipUtf8Run(const char* p, const char* end) {
  const std::size_t length = Utf8RunLength(reinterpret_cast<const unsigned char*>(p),
                                           reinterpret_cast<const unsigned char*>(end));
  return length == 0 ? nullptr : p + length;
}

// Four hexadecimal digits at `p`, or -1.
inline int32_t ReadHex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    int32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

inline void AppendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// Decodes the escape whose backslash is at `p` onto `out`; returns the byte after it, or
// nullptr for an unknown escape, bad hexadecimal digits or a surrogate without its partner.
inline const char* DecodeEscape(const char* p, const char* end, std::string& out) {
  ++p;
  if (p == end) return nullptr;
  switch (*p) {
    case '"':
    case '\\':
    case '/':
      out.push_back(*p);
      return p + 1;
    case 'b':
      out.push_back('\b');
      return p + 1;
    case 'f':
      out.push_back('\f');
      return p + 1;
    case 'n':
      out.push_back('\n');
      return p + 1;
    case 'r':
      out.push_back('\r');
      return p + 1;
    case 't':
      out.push_back('\t');
      return p + 1;
    case 'u':
      break;
    default:
      return nullptr;
  }
  const int32_t unit = ReadHex4(p + 1, end);
  if (unit < 0) return nullptr;
  p += 5;
  uint32_t codePoint = static_cast<uint32_t>(unit);
  if (unit >= 0xDC00 && unit <= 0xDFFF) return nullptr;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
    const int32_t low = ReadHex4(p + 2, end);
    if (low < 0xDC00 || low > 0xDFFF) return nullptr;
    p += 6;
    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
  }
  AppendUtf8(out, codePoint);
  return p;
}

// Reads a string whose opening quote is just before `p`. Returns the byte after the closing
// quote, or nullptr. `content` views the text itself when the string holds no escape, and
// `decoded` otherwise.
inline const char* ScanString(const char* p, const char* end, std::string& decoded,
                              std::string_view& content) {
  const char* const start = p;
  bool decoding = false;
  for (;;) {
    const char* stop = SkipPlainAscii(p, end);
    if (decoding) decoded.append(p, stop);
    if (stop == end) return nullptr;
    const auto c = static_cast<unsigned char>(*stop);
    if (c == '"') {
      content = decoding ? std::string_view(decoded)
                         : std::string_view(start, static_cast<std::size_t>(stop - start));
      return stop + 1;
    }
    if (c == '\\') {
      if (!decoding) {
        decoded.assign(start, stop);
        decoding = true;
      }
      p = DecodeEscape(stop, end, decoded);
    } else if (c < 0x20) {
      return nullptr;
    } else {
      p = SkipUtf8Run(stop, end);
      if (p != nullptr && decoding) decoded.append(stop, p);
    }
    if (p == nullptr) return nullptr;
  }
}

}  // namespace zep::json_text
