// zephost's one UTF-8 rule, as the prompt's key reader and the display of text meet it: the
// same table of sequences read a byte at a time as keys and shown as text. Overlong forms and
// surrogates, which a looser decoder turns into characters ('/' from C0 AF), are no
// characters for either.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text_util.h"

namespace {

struct Case {
  const char* what;
  std::string bytes;
  int32_t key;  // what the key reader gives for the first character; -1 when they end
  bool shown;   // shown as they are (a valid sequence), not as \xHH escapes
};

// The key reader's result for bytes that arrive one at a time, and how many it took.
int32_t KeyOf(const std::string& bytes, size_t& taken) {
  taken = 0;
  auto next = [&]() -> int {
    return taken < bytes.size() ? static_cast<unsigned char>(bytes[taken++]) : -1;
  };
  const int first = next();
  return zephost::ReadUtf8Character(first, next);
}

TEST(Utf8Rule, KeysAndShownTextRefuseWhatIsNotUtf8Alike) {
  const std::vector<Case> cases = {
      {"ASCII", "a", 'a', true},
      {"two bytes", "\xC3\xA9", 0xE9, true},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, true},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, true},
      {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, true},
      {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, true},
      {"just above the surrogates", "\xEE\x80\x80", 0xE000, true},
      {"overlong '/' in two bytes", "\xC0\xAF", 0xFFFD, false},
      {"overlong U+007F in two bytes", "\xC1\xBF", 0xFFFD, false},
      {"overlong '/' in three bytes", "\xE0\x80\xAF", 0xFFFD, false},
      {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 0xFFFD, false},
      {"overlong '/' in four bytes", "\xF0\x80\x80\xAF", 0xFFFD, false},
      {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 0xFFFD, false},
      {"first surrogate", "\xED\xA0\x80", 0xFFFD, false},
      {"last surrogate", "\xED\xBF\xBF", 0xFFFD, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, false},
      {"a lead byte past F4", "\xF5\x80\x80\x80", 0xFFFD, false},
      {"a lone continuation byte", "\x80", 0xFFFD, false},
      {"a lead byte before ASCII", "\xC3\x41", 0xFFFD, false},
      {"a sequence cut short", "\xE2\x82", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t taken = 0;
    EXPECT_EQ(KeyOf(c.bytes, taken), c.key);
    const bool shown = zephost::EscapeBytes(c.bytes) == c.bytes;
    EXPECT_EQ(shown, c.shown) << zephost::EscapeBytes(c.bytes);
    if (c.key >= 0 && c.key != 0xFFFD) {
      EXPECT_EQ(zephost::Utf8CodePoint(c.bytes), c.key);
      EXPECT_EQ(taken, c.bytes.size()) << "a character takes its whole sequence";
    }
  }
}

}  // namespace
