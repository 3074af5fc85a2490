/*
 * Turns an operation's template text into a list of groups, one per flag or main parameter, and
 * gives each group its byte offsets in the operation's record. ParseTemplate makes one pass from
 * left to right: the name, the flags, the main parameters, and then the layout, which needs the
 * finished list. The first mismatch throws TemplateError, so a caller gets a complete template or
 * none. The order of groups in the text is their order in the record, so moving a parameter moves
 * its offsets.
 */
#include "template.h"

#include <cctype>

#include "text_util.h"

namespace zephost {
namespace {

class TemplateReader {
 public:
  explicit TemplateReader(const std::string& text) : text_(text) {}

  Template Read() {
    Template t;
    t.name = Word();
    if (t.name.empty()) Fail("operation name missing");
    SkipBlanks();
    while (Peek() == '/') {
      ++pos_;
      t.groups.push_back(Flag());
      SkipBlanks();
    }
    bool first = true;
    // What follows the flags is main parameters up to the end of the text, with a comma before
    // each one but the first.
    while (pos_ < text_.size()) {
      if (!first) {
        if (Peek() != ',') Fail("',' expected between main parameters");
        ++pos_;
        SkipBlanks();
      }
      first = false;
      TemplateGroup g;
      if (Peek() == '[') {
        ++pos_;
        g.optional = true;
        Spec(g);
        Expect(']');
      } else {
        Spec(g);
      }
      // A main parameter has no name of its own as a flag does, so it goes by its parameter's
      // name.
      g.name = g.paramName;
      t.groups.push_back(g);
      SkipBlanks();
    }
    Layout(t);
    return t;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw TemplateError("template: " + what + " at " + std::to_string(pos_) + " in \"" + text_ +
                        "\"");
  }
  // Gives a zero character past the end, which lets the loops and comparisons here stop without a
  // bounds check of their own.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void SkipBlanks() {
    while (Peek() == ' ') ++pos_;
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }
  std::string Word() {
    size_t start = pos_;
    while (IsNameChar(Peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Reads what follows the slash, in one of four forms: /A, /A[=number:x], /A=[number:x] and
  // /A=number:x.
  TemplateGroup Flag() {
    TemplateGroup g;
    g.isFlag = true;
    g.name = Word();
    if (g.name.empty()) Fail("flag name missing");
    if (text_.compare(pos_, 2, "[=") == 0) {
      pos_ += 2;
      g.form = FlagForm::kOptionalValue;
      Spec(g);
      Expect(']');
    } else if (text_.compare(pos_, 2, "=[") == 0) {
      pos_ += 2;
      g.form = FlagForm::kOptionalParam;
      Spec(g);
      Expect(']');
    } else if (Peek() == '=') {
      ++pos_;
      g.form = FlagForm::kRequiredValue;
      Spec(g);
    } else {
      g.form = FlagForm::kAlone;
    }
    if (Peek() != ' ' && Peek() != '\0') Fail("blank expected after flag");
    return g;
  }

  void Spec(TemplateGroup& g) {
    std::string type = Word();
    Expect(':');
    if (type == "number") {
      g.type = ParamType::kNumber;
    } else if (type == "string") {
      g.type = ParamType::kString;
    } else if (type == "wave") {
      g.type = ParamType::kWave;
    } else if (type == "DataFolderAndName") {
      // The braces hold both the name and the kind, as in DataFolderAndName:{out, real}, so this
      // branch returns before the common name reading below.
      g.type = ParamType::kDataFolderAndName;
      Expect('{');
      g.paramName = Word();
      Expect(',');
      SkipBlanks();
      g.waveKind = Word();
      Expect('}');
      if (g.paramName.empty() || (g.waveKind != "text" && g.waveKind != "real"))
        Fail("DataFolderAndName needs {name, text|real}");
      return;
    } else {
      Fail("unknown parameter type \"" + type + "\"");
    }
    g.paramName = Word();
    if (g.paramName.empty()) Fail("parameter name missing");
  }

  // Each group takes a 4-byte given word, then its value, then another 4-byte word, packed without
  // padding. For "/N" followed by number:x, N is given at 0; x is given at 4, its value is at 8
  // and its word at 16, and the trailer starts at 20.
  static void Layout(Template& t) {
    int64_t offset = 0;
    for (auto& g : t.groups) {
      g.givenOffset = offset;
      offset += 4;
      // A flag without a value takes only its given word and keeps its default valueOffset, which
      // LayoutText tests.
      if (g.isFlag && g.form == FlagForm::kAlone) continue;
      g.valueSize = ValueSizeOf(g.type);
      g.valueOffset = offset;
      offset += g.valueSize;
      g.wordOffset = offset;
      offset += 4;
    }
    t.trailerOffset = offset;
  }

  // A reference, so the text must outlive the reader; ParseTemplate uses the reader only within
  // one expression.
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

// These sizes are part of the record's layout: changing one shifts every later group and the
// trailer.
int64_t ValueSizeOf(ParamType type) {
  return type == ParamType::kDataFolderAndName ? 264 : type == ParamType::kNone ? 0 : 8;
}

const char* ParamTypeName(ParamType type) {
  switch (type) {
    case ParamType::kNumber:
      return "number";
    case ParamType::kString:
      return "string";
    case ParamType::kWave:
      return "wave";
    case ParamType::kDataFolderAndName:
      return "DataFolderAndName";
    case ParamType::kNone:
      break;
  }
  return "none";
}

Template ParseTemplate(const std::string& text) { return TemplateReader(text).Read(); }

// Main parameters are passed over even if they bear the same name. The pointer leads into groups
// and holds only while that list is unchanged.
const TemplateGroup* Template::FindFlag(const std::string& flagName) const {
  for (const auto& g : groups)
    if (g.isFlag && EqualsNoCase(g.name, flagName)) return &g;
  return nullptr;
}

// For the "/N" and number:x example the lines are "/N 0", "x 4 / 8 number / 16" and "trailer 20".
std::string Template::LayoutText() const {
  std::string out;
  for (const auto& g : groups) {
    out += g.isFlag ? "/" + g.name : g.name;
    out += " " + std::to_string(g.givenOffset);
    if (g.valueOffset >= 0) {
      out += " / " + std::to_string(g.valueOffset) + " " + ParamTypeName(g.type) + " / " +
             std::to_string(g.wordOffset);
    }
    out += "\n";
  }
  out += "trailer " + std::to_string(trailerOffset) + "\n";
  return out;
}

}  // namespace zephost
