#include "json/reading/front_end.h"

#include <cstring>
#include <string>

#include "json/reading/number_scan.h"
#include "json/reading/string_scan.h"
#include "json/reading/tree_stack.h"
#include "json/reading/white_space_scan.h"

namespace zep {
namespace {

using json_text::ScannedNumber;

class TextReader {
 public:
  explicit TextReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<ParsedDocument> Read() {
    if (!SkipByteOrderMark()) return std::nullopt;
    SkipWhiteSpace();
    if (!ReadValues()) return std::nullopt;
    return ParsedDocument{tree_.TakeRoot(), tree_.DeepestLevel()};
  }

 private:
  // The library skips the three bytes of a UTF-8 byte order mark at the very start, and
  // refuses a text whose first byte begins anything else from 0xEF.
  bool SkipByteOrderMark() {
    if (p_ == end_ || static_cast<unsigned char>(*p_) != 0xEF) return true;
    if (end_ - p_ < 3 || std::memcmp(p_, "\xEF\xBB\xBF", 3) != 0) return false;
    p_ += 3;
    return true;
  }

  void SkipWhiteSpace() { p_ = json_text::SkipWhiteSpace(p_, end_); }

  // The whole text: values one after another, containers opening and closing, until the
  // root is complete and only white space is left.
  bool ReadValues() {
    for (;;) {
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '[' || c == '{') {
        const bool isObject = c == '{';
        if (!tree_.Open(isObject)) return false;
        ++p_;
        SkipWhiteSpace();
        if (p_ == end_) return false;
        if (*p_ == (isObject ? '}' : ']')) {
          ++p_;
          tree_.Close();
        } else {
          if (isObject && !ReadKey()) return false;
          continue;
        }
      } else if (!ReadScalar()) {
        return false;
      }
      // After a value: close what ends here, then go on to the next value.
      for (;;) {
        SkipWhiteSpace();
        if (tree_.AllClosed()) return p_ == end_;
        if (p_ == end_) return false;
        const char next = *p_++;
        if (next == ',') {
          SkipWhiteSpace();
          if (tree_.InObject() && !ReadKey()) return false;
          break;
        }
        if (next != (tree_.InObject() ? '}' : ']')) return false;
        tree_.Close();
      }
    }
  }

  // A member's name and its colon, leaving the reader at the member's value.
  bool ReadKey() {
    if (p_ == end_ || *p_ != '"') return false;
    std::string_view key;
    p_ = json_text::ScanString(p_ + 1, end_, decoded_, key);
    if (p_ == nullptr) return false;
    tree_.AddKey(key, key.data() != decoded_.data());
    SkipWhiteSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    SkipWhiteSpace();
    return true;
  }

  bool ReadScalar() {
    switch (*p_) {
      case '"': {
        std::string_view content;
        p_ = json_text::ScanString(p_ + 1, end_, decoded_, content);
        if (p_ == nullptr) return false;
        tree_.Add(content);
        return true;
      }
      case 't':
        return ReadLiteral("true", true);
      case 'f':
        return ReadLiteral("false", false);
      case 'n':
        return ReadLiteral("null", nullptr);
      default:
        return ReadNumber();
    }
  }

  template <class Value>
  bool ReadLiteral(std::string_view word, Value value) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    tree_.Add(value);
    return true;
  }

  bool ReadNumber() {
    if (*p_ != '-' && !json_text::IsDigit(*p_)) return false;
    ScannedNumber number;
    p_ = json_text::ScanNumber(p_, end_, number);
    if (p_ == nullptr) return false;
    switch (number.kind) {
      case ScannedNumber::Kind::kSigned:
        tree_.Add(number.signedValue);
        break;
      case ScannedNumber::Kind::kUnsigned:
        tree_.Add(number.unsignedValue);
        break;
      case ScannedNumber::Kind::kFloat:
        tree_.Add(number.floatValue);
        break;
    }
    return true;
  }

  const char* p_;
  const char* const end_;
  json_text::TreeStack tree_;
  std::string decoded_;  // the content of the last string that held an escape
};

}  // namespace

std::optional<ParsedDocument> ReadJsonText(std::string_view text) {
  return TextReader(text).Read();
}

}  // namespace zep
