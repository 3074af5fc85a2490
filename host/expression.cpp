/*
 * Computes the value of an expression while parsing it, in one recursive-descent pass with no
 * syntax tree. Each level of precedence is a method that takes its operands from the next tighter
 * level, from Comparison through Sum, Product and Unary to Primary, which goes back to Comparison
 * for parentheses and arguments. They share one read position that moves forward only, and
 * malformed input leaves by an ExpressionError. The scanning functions at the end work apart from
 * the evaluator: they track just quotes and nesting, to cut a text into pieces.
 */
#include "expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files.h"
#include "text_util.h"

namespace zephost {
namespace {

// The cast matters: the ctype functions are undefined for negative values, which a plain char
// holds for bytes above 127 where char is signed.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Holds a view of the text and a reference to the lookup, not copies, so both must outlive the
// object. The position is not reset, so one object serves one Run.
class Evaluator {
 public:
  Evaluator(std::string_view text, const VariableLookup& lookup) : text_(text), lookup_(lookup) {}

  Value Run() {
    Value v = Comparison();
    SkipBlanks();
    // The grammar stops at the first thing it cannot use: "1 2" yields 1 and leaves "2", which
    // must be an error and not be dropped.
    if (pos_ != text_.size()) Fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw ExpressionError(what); }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Blanks are skipped even when the token does not match. Near the end substr returns a shorter
  // view, which simply compares unequal.
  bool Accept(std::string_view token) {
    SkipBlanks();
    if (text_.substr(pos_, token.size()) == token) {
      pos_ += token.size();
      return true;
    }
    return false;
  }
  static double Num(const Value& v, const char* what) {
    if (v.isString) throw ExpressionError(std::string("number expected for ") + what);
    return v.number;
  }

  // Takes one comparison at most, with no chaining: in "1 < 2 < 3" the second "<" is left over and
  // Run rejects it.
  Value Comparison() {
    Value left = Sum();
    // The two-character operators must come first: if "<" were tried before "<=", it would match
    // "a <= b" and leave "=" where a value is expected.
    static const char* const kOps[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (const char* op : kOps) {
      if (!Accept(op)) continue;
      Value right = Sum();
      std::string o = op;
      bool r;
      if (left.isString && right.isString) {
        // Fail throws, so the false after the comma merely gives this branch the type bool.
        r = o == "=="   ? left.text == right.text
            : o == "!=" ? left.text != right.text
                        : (Fail("strings compare only with == and !="), false);
      } else {
        // A string compared with a number ends here too, as "number expected" for the operator.
        double a = Num(left, op), b = Num(right, op);
        r = o == "=="   ? a == b
            : o == "!=" ? a != b
            : o == "<=" ? a <= b
            : o == ">=" ? a >= b
            : o == "<"  ? a < b
                        : a > b;
      }
      return Value::Number(r ? 1 : 0);
    }
    return left;
  }

  // The loop folds each term into v at once, which makes the operators left-associative: "10 - 3 -
  // 2" is 7 - 2 = 5. "+" also joins two strings, but a mixed pair is refused, not converted.
  Value Sum() {
    Value v = Product();
    for (;;) {
      if (Accept("+")) {
        Value r = Product();
        if (v.isString && r.isString) {
          v.text += r.text;
        } else if (!v.isString && !r.isString) {
          v.number += r.number;
        } else {
          Fail("cannot add a string and a number");
        }
      } else if (Accept("-")) {
        Value r = Product();
        v = Value::Number(Num(v, "-") - Num(r, "-"));
      } else {
        return v;
      }
    }
  }

  Value Product() {
    Value v = Unary();
    for (;;) {
      if (Accept("*")) {
        Value r = Unary();
        v = Value::Number(Num(v, "*") * Num(r, "*"));
      } else if (Accept("/")) {
        Value r = Unary();
        // There is no check for a zero divisor: with IEEE doubles 1/0 gives infinity and 0/0 gives
        // NaN.
        v = Value::Number(Num(v, "/") / Num(r, "/"));
      } else {
        return v;
      }
    }
  }

  // "^" is handled below the sign, so it binds tighter: "-2^2" is -(2^2) = -4. The exponent is
  // read by Unary again, which makes "^" right-associative ("2^3^2" is 2^9 = 512) and lets it
  // carry a sign ("2^-1" is 0.5).
  Value Unary() {
    if (Accept("-")) return Value::Number(-Num(Unary(), "unary -"));
    if (Accept("+")) return Value::Number(Num(Unary(), "unary +"));
    Value base = Primary();
    if (Accept("^")) {
      Value exponent = Unary();
      return Value::Number(std::pow(Num(base, "^"), Num(exponent, "^")));
    }
    return base;
  }

  Value Primary() {
    SkipBlanks();
    if (pos_ >= text_.size()) Fail("value expected");
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      Value v = Comparison();
      if (!Accept(")")) Fail("')' expected");
      return v;
    }
    if (c == '"') return Value::Text(StringLiteral());
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.')
      return Value::Number(NumberLiteral());
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      std::string name(text_.substr(start, pos_ - start));
      SkipBlanks();
      // A parenthesis after the name, even after blanks, makes it a function call; variables are
      // not consulted then.
      if (pos_ < text_.size() && text_[pos_] == '(') {
        ++pos_;
        return Function(name);
      }
      // Variables are asked first and with the name's case kept, so one called "inf" or "nan"
      // hides the constant. An empty lookup is allowed and means that there are no variables.
      if (auto v = lookup_ ? lookup_(name) : std::nullopt) return *v;
      std::string lower = ToLower(name);
      if (lower == "nan") return Value::Number(std::nan(""));
      if (lower == "inf") return Value::Number(INFINITY);
      Fail("unknown name \"" + name + "\"");
    }
    Fail(std::string("unexpected '") + c + "'");
  }

  // Arguments are evaluated before the function's name is checked, so a readfile inside an unknown
  // function still reads its file before the error comes.
  Value Function(const std::string& name) {
    std::vector<Value> args;
    if (!Accept(")")) {
      do {
        args.push_back(Comparison());
      } while (Accept(","));
      if (!Accept(")")) Fail("')' expected");
    }
    std::string f = ToLower(name);
    // Checks count and type together, and returns a reference into args, valid until Function
    // returns.
    auto one = [&](bool wantString) -> const Value& {
      if (args.size() != 1 || args[0].isString != wantString)
        Fail(name + " takes one " + (wantString ? "string" : "number"));
      return args[0];
    };
    if (f == "strlen") return Value::Number(static_cast<double>(one(true).text.size()));
    if (f == "num2str") return Value::Text(FormatNumber(one(false).number));
    if (f == "readfile") return Value::Text(ReadWholeFile(one(true).text));
    if (f == "char")
      return Value::Text(std::string(1, static_cast<char>(static_cast<int>(one(false).number))));
    Fail("unknown function \"" + name + "\"");
  }

  // Copies the rest of the text because strtod and strtoull need a terminating NUL, which a
  // string_view does not promise. The distance to `end` then tells how far to advance.
  double NumberLiteral() {
    std::string rest(text_.substr(pos_));
    char* end = nullptr;
    double v;
    if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
      v = static_cast<double>(std::strtoull(rest.c_str() + 2, &end, 16));
      if (end == rest.c_str() + 2) Fail("hex digits expected");
    } else {
      v = std::strtod(rest.c_str(), &end);
      if (end == rest.c_str()) Fail("number expected");
    }
    pos_ += static_cast<size_t>(end - rest.c_str());
    // Without this, "12abc" would be read as 12 with a stray name behind it; it is reported as one
    // bad number instead.
    if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Fail("malformed number");
    return v;
  }

  std::string StringLiteral() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unterminated string");
      char e = text_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '0':
          // The string may hold NUL bytes, and its size counts them: strlen("a\0b") is 3.
          out += '\0';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        case 'x': {
          auto hex = [&](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
          };
          // Exactly two digits are taken: "\x41" gives 4 * 16 + 1 = 65, and in "\x414" the last 4
          // is an ordinary character.
          if (pos_ + 2 > text_.size() || hex(text_[pos_]) < 0 || hex(text_[pos_ + 1]) < 0)
            Fail("\\x needs two hex digits");
          out += static_cast<char>(hex(text_[pos_]) * 16 + hex(text_[pos_ + 1]));
          pos_ += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string_view text_;
  const VariableLookup& lookup_;
  size_t pos_ = 0;
};

}  // namespace

Value Evaluate(std::string_view text, const VariableLookup& lookup) {
  return Evaluator(text, lookup).Run();
}

// The type must already be right: a string such as "5" is refused here, not converted.
double EvaluateNumber(std::string_view text, const VariableLookup& lookup) {
  Value v = Evaluate(text, lookup);
  if (v.isString) throw ExpressionError("number expected, got a string");
  return v.number;
}

std::string EvaluateString(std::string_view text, const VariableLookup& lookup) {
  Value v = Evaluate(text, lookup);
  if (!v.isString) throw ExpressionError("string expected, got a number");
  return v.text;
}

// Quotes and brackets themselves are not offered to `stop`, nor is anything inside them. One
// counter serves all three kinds of bracket, so they are not matched against each other.
size_t FindTopLevel(std::string_view text, size_t pos,
                    const std::function<bool(std::string_view text, size_t at)>& stop) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']') {
      --depth;
    } else if (depth == 0 && stop(text, i)) {
      return i;
    }
  }
  return text.size();
}

// Empty pieces are kept: "a,,b" gives three parts, "a," two, and an empty text one empty part.
// With "f(1,2), 3" the comma inside the parentheses does not count, leaving "f(1,2)" and "3".
std::vector<std::string> SplitTopLevel(std::string_view text, char separator) {
  std::vector<std::string> parts;
  auto isSeparator = [separator](std::string_view t, size_t at) { return t[at] == separator; };
  size_t start = 0;
  for (;;) {
    size_t end = FindTopLevel(text, start, isSeparator);
    parts.push_back(Trim(text.substr(start, end - start)));
    if (end == text.size()) return parts;
    start = end + 1;
  }
}

}  // namespace zephost
