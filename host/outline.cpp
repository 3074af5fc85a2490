// `outline ID [, PATH [, DEPTH [, COUNT]]]`: the structure of a document as an indented tree with
// the values of its scalars, made only of the operations the module registered (GetType,
// GetKeys, GetArraySize, GetMaxArraySize, GetValue /V and /T), run quietly. The user's variables
// are as they were after it, and the waves it reads through are gone again.
#include <cstring>

#include "expression.h"
#include "interpreter.h"
#include "quiet_calls.h"
#include "text_util.h"

namespace zephost {

namespace {

constexpr int64_t kDefaultDepth = 2;
// Of an object and of an array when no COUNT is given; the rest as "... N more".
constexpr int64_t kMembersShown = 12;
constexpr int64_t kElementsShown = 3;
// A string longer than this is shown cut, with its length.
constexpr size_t kStringShown = 40;

// The kinds as JSONZEP_GetType codes them.
const char* const kKinds[] = {"object", "array", "number", "string", "boolean", "null"};
constexpr double kObject = 0, kArray = 1, kNumber = 2, kString = 3, kBoolean = 4;

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A string value in quotes, as print shows text (control bytes and bytes that are not UTF-8
// escaped, and so quotes and backslashes too, lest the value read ambiguously). A long one is
// cut at a character's start and followed by its length.
std::string QuotedValue(const std::string& text) {
  size_t cut = text.size();
  if (cut > kStringShown) {
    cut = kStringShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string shown = "\"";
  for (char c : EscapeBytes(std::string_view(text).substr(0, cut), true)) {
    if (c == '"') shown += '\\';
    shown += c;
  }
  shown += '"';
  if (cut < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

}  // namespace

// One walk: the document, the lines made so far, the scratch waves of the walk.
class OutlineWalk {
 public:
  OutlineWalk(Interpreter& in, double id, int64_t depth, int64_t count)
      : in_(in), calls_(in, "outline"), id_(id), depth_(depth), count_(count) {
    keysWave_ = ScratchName("keys");
    shapeWave_ = ScratchName("shape");
  }

  void Node(const std::string& path, const std::string& label, int64_t level) {
    calls_.Run("JSONZEP_GetType", "", id_, path);
    double kind = calls_.Number("V_Value");
    std::string line = std::string(level * 2, ' ') + label;
    if (kind == kObject) return Object(path, line, level);
    if (kind == kArray) return Array(path, line, level);
    if (kind == kString) {
      calls_.Run("JSONZEP_GetValue", "/T", id_, path);
      line += QuotedValue(calls_.Text("S_Value"));
    } else if (kind == kNumber || kind == kBoolean) {
      calls_.Run("JSONZEP_GetValue", "/V", id_, path);
      double value = calls_.Number("V_Value");
      line += kind == kNumber ? FormatNumber(value) : value != 0 ? "true" : "false";
    } else {
      line += kind >= 0 && kind < 6 ? kKinds[static_cast<int>(kind)] : "kind " + FormatNumber(kind);
    }
    lines.push_back(line);
  }

  void CleanUp() {
    in_.session.WithWaves([this](WaveStore& waves) {
      waves.Kill(keysWave_);
      waves.Kill(shapeWave_);
    });
  }

  std::vector<std::string> lines;
  bool listedMembers = false;

 private:
  void Object(const std::string& path, const std::string& line, int64_t level) {
    calls_.Run("JSONZEP_GetKeys", "", id_, path, ", " + keysWave_);
    std::vector<std::string> keys = in_.session.WithWaves([this](WaveStore& waves) {
      Wave* w = waves.Find(keysWave_);
      return w == nullptr ? std::vector<std::string>() : w->texts;
    });
    auto n = static_cast<int64_t>(keys.size());
    lines.push_back(line + "object, " + Plural(n, "member", "members"));
    if (level >= depth_) return;
    int64_t shown = Shown(n, kMembersShown);
    listedMembers = listedMembers || shown > 0;
    for (int64_t i = 0; i < shown; ++i) {
      const std::string& token = keys[static_cast<size_t>(i)];
      std::string label = "\"";
      label += EscapeBytes(Unescaped(token));
      label += "\": ";
      Node(Child(path, token), label, level + 1);
    }
    if (n > shown) More(n - shown, level);
  }

  void Array(const std::string& path, std::string line, int64_t level) {
    calls_.Run("JSONZEP_GetArraySize", "", id_, path);
    auto n = static_cast<int64_t>(calls_.Number("V_Value"));
    line += "array of " + std::to_string(n);
    std::string shape = Shape(path);
    if (shape.find('x') != std::string::npos) line += ", shape " + shape;
    lines.push_back(line);
    if (level >= depth_) return;
    int64_t shown = Shown(n, kElementsShown);
    for (int64_t i = 0; i < shown; ++i)
      Node(Child(path, std::to_string(i)), "[" + std::to_string(i) + "]: ", level + 1);
    if (n > shown) More(n - shown, level);
  }

  // How many of a container's n members or elements are listed: COUNT, 0 for all of them.
  int64_t Shown(int64_t n, int64_t byDefault) const {
    int64_t limit = count_ < 0 ? byDefault : count_ == 0 ? n : count_;
    return limit < n ? limit : n;
  }

  // The bounding shape of the nested arrays, "2x3"; one level when they hold no arrays.
  std::string Shape(const std::string& path) {
    calls_.Run("JSONZEP_GetMaxArraySize", "", id_, path, ", " + shapeWave_);
    return in_.session.WithWaves([this](WaveStore& waves) {
      Wave* w = waves.Find(shapeWave_);
      std::string shape;
      for (int64_t i = 0; w != nullptr && i < w->Dims()[0]; ++i) {
        int64_t size;
        std::memcpy(&size, w->Data() + i * 8, sizeof size);
        shape += (i == 0 ? "" : "x") + std::to_string(size);
      }
      return shape;
    });
  }

  void More(int64_t n, int64_t level) {
    lines.push_back(std::string((level + 1) * 2, ' ') + "... " + std::to_string(n) + " more");
  }

  std::string ScratchName(const char* role) {
    return in_.session.WithWaves([role](WaveStore& waves) {
      std::string name = std::string("outline_") + role + "_";
      for (int k = 1; waves.Find(name) != nullptr; ++k)
        name = std::string("outline_") + role + std::to_string(k) + "_";
      return name;
    });
  }

  Interpreter& in_;
  QuietCalls calls_;
  double id_;
  int64_t depth_;
  int64_t count_;  // -1: the defaults
  std::string keysWave_;
  std::string shapeWave_;
};

int32_t Interpreter::CallOperation(const std::string& name, const std::string& rest) {
  const RegisteredOperation* op = session.FindOperation(name);
  if (op == nullptr) throw SyntaxFailure("the module registered no " + name);
  return RunOperation(*op, rest);
}

int32_t Interpreter::Outline(const std::string& args) {
  if (!server.EnsureLoaded()) throw SyntaxFailure("no module loaded");
  auto parts = SplitTopLevel(args, ',');
  if (parts.empty() || parts.size() > 4 || Trim(parts[0]).empty())
    throw SyntaxFailure("outline ID [, PATH [, DEPTH [, COUNT]]]");
  double id = EvaluateNumber(parts[0], session.Lookup());
  std::string path = parts.size() > 1 ? EvaluateString(parts[1], session.Lookup()) : "";
  int64_t depth =
      parts.size() > 2 ? WholeNumber(parts[2], session.Lookup(), "depth") : kDefaultDepth;
  if (depth < 0) throw SyntaxFailure("depth out of range: " + Trim(parts[2]));
  int64_t count = parts.size() > 3 ? WholeNumber(parts[3], session.Lookup(), "count") : -1;
  if (parts.size() > 3 && count < 0) throw SyntaxFailure("count out of range: " + Trim(parts[3]));
  std::vector<std::string> lines;
  int32_t result = 0;
  {
    const KeptVariables kept(session);
    // The document and the path as the user gave them are checked aloud: a bad id or path
    // shows the module's own message and code.
    result = CallOperation("JSONZEP_GetType", FormatNumber(id) + ", " + Literal(path));
    OutlineWalk walk(*this, id, depth, count);
    try {
      if (result == 0) walk.Node(path, "", 0);
    } catch (...) {
      walk.CleanUp();
      throw;
    }
    walk.CleanUp();
    // Documents keep an object's members sorted by the bytes of their names, and so they come.
    if (walk.listedMembers) lines.emplace_back("(members in byte order of their names)");
    lines.insert(lines.end(), walk.lines.begin(), walk.lines.end());
  }
  for (const auto& line : lines) session.AddLine(line);
  return result;
}

}  // namespace zephost
