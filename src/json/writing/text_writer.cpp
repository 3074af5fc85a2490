#include "json/writing/text_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "json/plain_ascii_scan.h"
#include "json/utf8.h"

namespace zep {
namespace {

class TextWriter {
 public:
  TextWriter(DumpedText& text, int indent)
      : text_(text),
        pretty_(indent >= 0),
        step_(indent >= 0 ? static_cast<std::size_t>(indent) : 0) {}

  bool Value(const Json& value, std::size_t indent) {
    switch (value.type()) {
      case Json::value_t::object:
        return Object(*value.get_ptr<const Json::object_t*>(), indent);
      case Json::value_t::array:
        return Array(*value.get_ptr<const Json::array_t*>(), indent);
      case Json::value_t::string:
        String(*value.get_ptr<const Json::string_t*>());
        return true;
      case Json::value_t::boolean:
        *value.get_ptr<const Json::boolean_t*>() ? Put("true", 4) : Put("false", 5);
        return true;
      case Json::value_t::number_integer:
        Integer(*value.get_ptr<const Json::number_integer_t*>());
        return true;
      case Json::value_t::number_unsigned:
        Integer(*value.get_ptr<const Json::number_unsigned_t*>());
        return true;
      case Json::value_t::number_float:
        Float(*value.get_ptr<const Json::number_float_t*>());
        return true;
      case Json::value_t::null:
        Put("null", 4);
        return true;
      case Json::value_t::binary:
      case Json::value_t::discarded:
      default:
        return false;
    }
  }

 private:
  // The library puts a line break and the indentation before every member and element, and
  // before the closing bracket of a container that is not empty; nothing when compact.
  void LineBreak(std::size_t indent) {
    if (!pretty_) return;
    text_.Append(1 + indent, [indent](char* out) {
      out[0] = '\n';
      std::memset(out + 1, ' ', indent);
      return 1 + indent;
    });
  }

  bool Object(const Json::object_t& object, std::size_t indent) {
    if (object.empty()) {
      Put("{}", 2);
      return true;
    }
    const std::size_t inner = indent + step_;
    Put('{');
    bool first = true;
    for (const auto& [key, member] : object) {
      if (!first) Put(',');
      first = false;
      LineBreak(inner);
      String(key);
      pretty_ ? Put(": ", 2) : Put(':');
      if (!Value(member, inner)) return false;
    }
    LineBreak(indent);
    Put('}');
    return true;
  }

  bool Array(const Json::array_t& array, std::size_t indent) {
    if (array.empty()) {
      Put("[]", 2);
      return true;
    }
    const std::size_t inner = indent + step_;
    Put('[');
    bool first = true;
    for (const Json& element : array) {
      if (!first) Put(',');
      first = false;
      LineBreak(inner);
      if (!Value(element, inner)) return false;
    }
    LineBreak(indent);
    Put(']');
    return true;
  }

  // Plain runs, found sixteen bytes at a time, are copied whole; multi-byte characters pass
  // unchanged, as the library writes them when it is not asked for ASCII only.
  void String(const Json::string_t& s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    p = json_text::SkipPlainAscii(p, end);
    // Most strings (names above all) are plain from end to end: written in one step.
    if (p == end) {
      text_.Append(s.size() + 2, [&s](char* out) {
        out[0] = '"';
        std::memcpy(out + 1, s.data(), s.size());
        out[s.size() + 1] = '"';
        return s.size() + 2;
      });
      return;
    }
    const std::size_t start = text_.Size();
    Put('"');
    const char* run = s.data();
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x80) {
        const std::size_t length = json_text::Utf8RunLength(
            reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
        if (length == 0) return LibraryString(s, start);
        p += length;
      } else {
        Put(run, static_cast<std::size_t>(p - run));
        Escape(c);
        run = ++p;
      }
      p = json_text::SkipPlainAscii(p, end);
    }
    Put(run, static_cast<std::size_t>(p - run));
    Put('"');
  }

  // A string that is not UTF-8 goes to the library, which refuses it with its own message;
  // should it write a text instead, that text replaces what was begun.
  void LibraryString(const Json::string_t& s, std::size_t start) {
    const Json::string_t quoted = Json(s).dump(-1, ' ', false, Json::error_handler_t::strict);
    text_.Truncate(start);
    Put(quoted.data(), quoted.size());
  }

  void Escape(unsigned char c) {
    switch (c) {
      case '\b':
        return Put("\\b", 2);
      case '\t':
        return Put("\\t", 2);
      case '\n':
        return Put("\\n", 2);
      case '\f':
        return Put("\\f", 2);
      case '\r':
        return Put("\\r", 2);
      case '"':
        return Put("\\\"", 2);
      case '\\':
        return Put("\\\\", 2);
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        return Put(escaped, sizeof escaped);
      }
    }
  }

  template <typename Integral>
  void Integer(Integral n) {
    constexpr std::size_t kMost = 21;  // a sign and 20 digits
    text_.Append(kMost, [n](char* out) {
      return static_cast<std::size_t>(std::to_chars(out, out + kMost, n).ptr - out);
    });
  }

  void Float(double x) {
    if (!std::isfinite(x)) return Put("null", 4);
    constexpr std::size_t kMost = 64;  // the library's number buffer
    text_.Append(kMost, [x](char* out) {
      return static_cast<std::size_t>(nlohmann::detail::to_chars(out, out + kMost, x) - out);
    });
  }

  void Put(char c) { text_.Append(c); }
  void Put(const char* s, std::size_t n) { text_.Append(s, n); }

  DumpedText& text_;
  const bool pretty_;
  const std::size_t step_;
};

}  // namespace

bool WriteJsonText(const Json& value, int indent, DumpedText& text) {
  return TextWriter(text, indent).Value(value, 0);
}

}  // namespace zep
