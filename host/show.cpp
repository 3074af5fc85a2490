// `show ID [, PATH [, IND]]`: the element at PATH as JSON text, as the module's own Dump writes
// it. Dump writes whole documents only, so a scratch document is made of the registered
// operations: a copy of the document (AddValue /JOIN), pruned to the one line of containers
// that leads to the element (Remove the other members, null the elements before it, Remove those
// after). Its Dump holds the element's text inside those containers, which are cut off again,
// and the element's lines lose the indentation of the levels above it. The scratch document is
// released, and the user's variables are as they were.
#include <cmath>

#include "expression.h"
#include "interpreter.h"
#include "quiet_calls.h"
#include "text_util.h"

namespace zephost {

namespace {

constexpr double kDefaultIndent = 2;
// A screenful: lines after these are counted, not shown; a one-line (compact) text is cut after
// as many bytes as that many lines of a wide terminal hold.
constexpr size_t kLinesShown = 30;
constexpr size_t kBytesShown = kLinesShown * 100;

constexpr double kObject = 0;

// The tokens of a path, its leading '/' left out; none for the root.
std::vector<std::string> Tokens(const std::string& path) {
  std::vector<std::string> tokens;
  if (path.empty()) return tokens;
  size_t start = path[0] == '/' ? 1 : 0;
  for (;;) {
    size_t slash = path.find('/', start);
    tokens.push_back(path.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) return tokens;
    start = slash + 1;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// One level of the pruned containers as its Dump writes it: an object with one member, or an
// array whose elements before the one kept are null.
struct Level {
  bool isObject;
  uint64_t nullsBefore;
};

// Reads the pruned containers' text around the element; throws when it is not what they give.
class Unwrapper {
 public:
  explicit Unwrapper(const std::string& text) : text_(text), end_(text.size()) {}

  void Open(const Level& level) {
    Blanks();
    Expect(level.isObject ? '{' : '[');
    if (level.isObject) {
      Blanks();
      String();
      Blanks();
      Expect(':');
    } else {
      for (uint64_t k = 0; k < level.nullsBefore; ++k) {
        Blanks();
        Word("null");
        Blanks();
        Expect(',');
      }
    }
  }

  void Close(const Level& level) {
    while (end_ > at_ && IsBlank(text_[end_ - 1])) --end_;
    if (end_ == at_ || text_[end_ - 1] != (level.isObject ? '}' : ']')) Fail();
    --end_;
  }

  std::string Element() {
    Blanks();
    while (end_ > at_ && IsBlank(text_[end_ - 1])) --end_;
    return text_.substr(at_, end_ - at_);
  }

 private:
  void Blanks() {
    while (at_ < end_ && IsBlank(text_[at_])) ++at_;
  }
  void Expect(char c) {
    if (at_ >= end_ || text_[at_] != c) Fail();
    ++at_;
  }
  void Word(const char* word) {
    for (const char* p = word; *p != 0; ++p) Expect(*p);
  }
  // A member name in quotes, its escapes skipped.
  void String() {
    Expect('"');
    while (at_ < end_ && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    Expect('"');
  }
  [[noreturn]] static void Fail() {
    throw SyntaxFailure("show: the Dump of the scratch document is not the one expected");
  }

  const std::string& text_;
  size_t at_ = 0;
  size_t end_;
};

// The lines after the first lose the indentation of the levels above the element.
std::string Dedented(const std::string& text, size_t indent) {
  if (indent == 0) return text;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    size_t from = start;
    if (start > 0)
      while (from < text.size() && from - start < indent && text[from] == ' ') ++from;
    out.append(text, from, end == std::string::npos ? std::string::npos : end + 1 - from);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The Dump's indentation per level, as it reads /IND: fractions truncated, -1 and 0 without.
size_t IndentPerLevel(double ind) {
  double whole = std::trunc(ind);
  return whole >= 1 && whole <= 10 ? static_cast<size_t>(whole) : 0;
}

// The text as it is shown: a screenful of lines, the rest counted.
std::vector<std::string> Screenful(const std::string& text) {
  std::vector<std::string> lines;
  if (text.find('\n') == std::string::npos && text.size() > kBytesShown) {
    size_t cut = kBytesShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    lines.push_back(text.substr(0, cut));
    lines.push_back("... " + std::to_string(text.size() - cut) + " more bytes");
    return lines;
  }
  size_t start = 0;
  size_t total = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (total < kLinesShown) lines.push_back(text.substr(start, end - start));
    ++total;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (total > kLinesShown)
    lines.push_back("... " + std::to_string(total - kLinesShown) + " more lines");
  return lines;
}

}  // namespace

// The scratch document: made, pruned along the path, dumped aloud, released whatever happens.
class ShowScratch {
 public:
  ShowScratch(Interpreter& in, double id, const std::string& path)
      : in_(in), calls_(in, "show"), id_(id), tokens_(Tokens(path)) {}
  ~ShowScratch() {
    in_.session.WithWaves([this](WaveStore& waves) { waves.Kill(keysWave_); });
    if (made_) {
      try {
        calls_.Call("JSONZEP_Release", FormatNumber(scratch_));
      } catch (...) {  // NOLINT(bugprone-empty-catch): a failed release leaves what a fault leaves
      }
    }
  }
  ShowScratch(const ShowScratch&) = delete;
  ShowScratch& operator=(const ShowScratch&) = delete;

  // The document to dump; for the root the user's own, which needs no copy.
  double Prune() {
    if (tokens_.empty()) return id_;
    MakeCopy();
    std::string parent;
    for (const std::string& token : tokens_) {
      calls_.Run("JSONZEP_GetType", "", scratch_, parent);
      bool isObject = calls_.Number("V_Value") == kObject;
      levels_.push_back({isObject, isObject ? 0 : KeepOneElement(parent, token)});
      if (isObject) KeepOneMember(parent, token);
      parent = Child(parent, token);
    }
    return scratch_;
  }

  // The element's text out of the Dump of what Prune gave.
  std::string Element(const std::string& dump, double ind) const {
    if (tokens_.empty()) return dump;
    Unwrapper text(dump);
    // From the end, the outermost container closes first.
    for (const Level& level : levels_) text.Open(level);
    for (const Level& level : levels_) text.Close(level);
    return Dedented(text.Element(), IndentPerLevel(ind) * levels_.size());
  }

 private:
  void MakeCopy() {
    // Whether or not New reports success, a number in V_Value afterwards is the id of a document
    // that may live, and is released at the end (a released id is never issued again).
    in_.session.SetVariable("V_Value", Value::Number(std::nan("")));
    try {
      calls_.Call("JSONZEP_New", "");
    } catch (...) {
      TakeScratchId();
      throw;
    }
    TakeScratchId();
    calls_.Run("JSONZEP_AddValue", "/JOIN=" + FormatNumber(id_), scratch_, "");
  }

  void TakeScratchId() {
    auto id = in_.session.LookupVariable("V_Value");
    made_ = id && !id->isString && !std::isnan(id->number);
    if (made_) scratch_ = id->number;
  }

  // Every member of the object at `parent` but `token` is removed.
  void KeepOneMember(const std::string& parent, const std::string& token) {
    std::string names = ScratchWave();
    calls_.Run("JSONZEP_GetKeys", "", scratch_, parent, ", " + names);
    std::vector<std::string> keys = in_.session.WithWaves([&names](WaveStore& waves) {
      Wave* w = waves.Find(names);
      std::vector<std::string> texts = w == nullptr ? std::vector<std::string>() : w->texts;
      waves.Kill(names);
      return texts;
    });
    const std::string kept = Unescaped(token);
    for (const std::string& key : keys)
      if (Unescaped(key) != kept) calls_.Run("JSONZEP_Remove", "", scratch_, Child(parent, key));
  }

  // The elements after the one at `token` are removed from the end, those before it become
  // null (removing them would move every later element each time); returns how many those are.
  uint64_t KeepOneElement(const std::string& parent, const std::string& token) {
    uint64_t index = std::stoull(token);
    calls_.Run("JSONZEP_GetArraySize", "", scratch_, parent);
    auto size = static_cast<uint64_t>(calls_.Number("V_Value"));
    for (uint64_t k = size; k > index + 1; --k)
      calls_.Run("JSONZEP_Remove", "", scratch_, Child(parent, std::to_string(k - 1)));
    for (uint64_t k = 0; k < index; ++k)
      calls_.Run("JSONZEP_AddValue", "/O /N", scratch_, Child(parent, std::to_string(k)));
    return index;
  }

  std::string ScratchWave() {
    if (keysWave_.empty()) {
      keysWave_ = in_.session.WithWaves([](WaveStore& waves) {
        std::string name = "show_keys_";
        for (int k = 1; waves.Find(name) != nullptr; ++k)
          name = "show_keys" + std::to_string(k) + "_";
        return name;
      });
    }
    return keysWave_;
  }

  Interpreter& in_;
  QuietCalls calls_;
  double id_;
  std::vector<std::string> tokens_;
  std::vector<Level> levels_;
  std::string keysWave_;  // made by the first GetKeys, removed at the end
  double scratch_ = 0;
  bool made_ = false;
};

int32_t Interpreter::Show(const std::string& args) {
  if (!server.EnsureLoaded()) throw SyntaxFailure("no module loaded");
  auto parts = SplitTopLevel(args, ',');
  if (parts.empty() || parts.size() > 3 || Trim(parts[0]).empty())
    throw SyntaxFailure("show ID [, PATH [, IND]]");
  double id = EvaluateNumber(parts[0], session.Lookup());
  std::string path = parts.size() > 1 ? EvaluateString(parts[1], session.Lookup()) : "";
  double ind = parts.size() > 2 ? EvaluateNumber(parts[2], session.Lookup()) : kDefaultIndent;
  std::string text;
  int32_t result = 0;
  {
    const KeptVariables kept(session);
    // The document and the path as the user gave them are checked aloud, and so is the Dump
    // with the user's /IND: a failure shows the module's own message and code.
    result = CallOperation("JSONZEP_GetType", FormatNumber(id) + ", " + Literal(path));
    if (result != 0) return result;
    ShowScratch scratch(*this, id, path);
    double dumped = scratch.Prune();
    result =
        CallOperation("JSONZEP_Dump", "/IND=(" + FormatNumber(ind) + ") " + FormatNumber(dumped));
    if (result != 0) return result;
    auto dump = session.LookupVariable("S_Value");
    text = scratch.Element(dump && dump->isString ? dump->text : "", ind);
  }
  for (const auto& line : Screenful(text)) session.AddLine(line);
  return 0;
}

}  // namespace zephost
