/*
 * Cuts command text into words and names, compares it without regard to case, and makes numbers
 * and raw bytes fit to display. What counts as UTF-8 is decided in one chain: Utf8LengthOf judges
 * the first byte, Utf8CodePoint the whole sequence, and EscapeBytes asks both through a helper
 * before it lets bytes from 0x80 up through unchanged. The functions keep no state between calls.
 */
#include "text_util.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zephost {

std::string ToLower(std::string_view text) {
  std::string out(text);
  // Only A to Z change, whatever the locale, so the bytes of UTF-8 characters stay intact and the
  // length is the same.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Folds while comparing, without making copies. The folding must stay the same as in ToLower, or
// names would match in one place and not in another.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b &&
         (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
    --e;
  return std::string(text.substr(b, e - b));
}

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back equal, and adds no
  // terminator, so result.ptr marks the end.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

int Utf8LengthOf(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

int32_t Utf8CodePoint(std::string_view sequence) {
  if (sequence.empty()) return -1;
  const auto n = static_cast<size_t>(Utf8LengthOf(static_cast<unsigned char>(sequence[0])));
  // Also rejects a first byte that begins no sequence: its length 0 never equals the size, which
  // is at least 1 here.
  if (n != sequence.size()) return -1;
  if (n == 1) return static_cast<unsigned char>(sequence[0]);
  // The first byte's payload: 5, 4 or 3 bits after its length marker.
  auto code = static_cast<uint32_t>(static_cast<unsigned char>(sequence[0]) & (0x7F >> n));
  // Each further byte adds six bits. For E2 82 AC the first byte leaves 0x2, then 0x82, then
  // 0x20AC.
  for (size_t k = 1; k < n; ++k) {
    const auto byte = static_cast<unsigned char>(sequence[k]);
    if ((byte & 0xC0) != 0x80) return -1;
    code = (code << 6) | (byte & 0x3F);
  }
  // Two-byte overlong forms need no test, as Utf8LengthOf already refuses 0xC0 and 0xC1. F4 90 80
  // 80 passes the first byte's test but gives 0x110000 and fails here.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return -1;
  return static_cast<int32_t>(code);
}

namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], 0 when it is not valid.
size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
  const auto n = static_cast<size_t>(Utf8LengthOf(static_cast<unsigned char>(bytes[i])));
  if (n == 0 || i + n > bytes.size() || Utf8CodePoint(bytes.substr(i, n)) < 0) return 0;
  return n;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes, bool escapeBackslash) {
  std::string out;
  out.reserve(bytes.size());
  // The loop header does not advance i; each branch moves it past what it consumed. An invalid
  // byte consumes just itself, so E2 followed by 'A' shows as \xE2A and reading resumes at the
  // 'A'.
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' && escapeBackslash) {
      out += "\\\\";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = Utf8SequenceLength(bytes, i); n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++i;
    }
  }
  return out;
}

// Tabs and line breaks count as control bytes too; bytes from 0x80 up do not, even where they are
// not valid UTF-8.
bool HasControlBytes(std::string_view bytes) {
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The cast matters: isalnum is undefined for the negative values a plain char may hold.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void SplitWord(const std::string& line, std::string& word, std::string& rest) {
  size_t i = 0;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  // The word is empty when the line starts with another character, and rest keeps its leading
  // blanks. The word must not be the same string as line, which is read again for rest.
  word = line.substr(0, i);
  rest = line.substr(i);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // Runs of blanks give no empty words. Line breaks do not separate, so they stay inside a
      // word.
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last word has no blank after it to end it, so it is added here.
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace zephost
