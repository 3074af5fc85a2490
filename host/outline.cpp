// `outline ID [, PATH] [, DEPTH]`: the structure of a document as an indented tree, made only of
// the operations the module registered (GetType, GetKeys, GetArraySize, GetMaxArraySize and
// GetValue /T for string lengths), run quietly. The user's variables are as they were after it,
// and the waves it reads through are gone again.
#include <cstring>

#include "expression.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

constexpr int64_t kDefaultDepth = 2;
constexpr int64_t kMembersShown = 12;  // of an object; the rest as "... N more"
constexpr int64_t kElementsShown = 3;  // of an array

// The kinds as JSONZEP_GetType codes them.
const char* const kKinds[] = {"object", "array", "number", "string", "boolean", "null"};
constexpr double kObject = 0, kArray = 1, kString = 3;

// A string as a literal of the command language that gives back exactly these bytes.
std::string Literal(const std::string& bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A path token as GetKeys escapes it (~0 for '~', ~1 for '/'), as the member's name.
std::string Unescaped(const std::string& token) {
  std::string out;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

// The path of a member or element: the token after the container's path.
std::string Child(const std::string& path, const std::string& token) {
  std::string child = path;
  child += '/';
  child += token;
  return child;
}

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// One walk: the document, the lines made so far, the scratch waves of the walk.
class OutlineWalk {
 public:
  OutlineWalk(Interpreter& in, double id, int64_t depth) : in_(in), id_(id), depth_(depth) {
    keysWave_ = ScratchName("keys");
    shapeWave_ = ScratchName("shape");
  }

  void Node(const std::string& path, const std::string& label, int64_t level) {
    double kind = Query("JSONZEP_GetType", path, "V_Value");
    std::string line = std::string(level * 2, ' ') + label;
    if (kind == kObject) return Object(path, line, level);
    if (kind == kArray) return Array(path, line, level);
    if (kind == kString) {
      Quiet("JSONZEP_GetValue", "/T", path);
      line += "string, " + Plural(static_cast<int64_t>(TextOf("S_Value").size()), "byte", "bytes");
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

 private:
  void Object(const std::string& path, const std::string& line, int64_t level) {
    Quiet("JSONZEP_GetKeys", "", path, ", " + keysWave_);
    std::vector<std::string> keys = in_.session.WithWaves([this](WaveStore& waves) {
      Wave* w = waves.Find(keysWave_);
      return w == nullptr ? std::vector<std::string>() : w->texts;
    });
    auto n = static_cast<int64_t>(keys.size());
    lines.push_back(line + "object, " + Plural(n, "member", "members"));
    if (level >= depth_) return;
    for (int64_t i = 0; i < n && i < kMembersShown; ++i) {
      const std::string& token = keys[static_cast<size_t>(i)];
      std::string label = "\"";
      label += EscapeBytes(Unescaped(token));
      label += "\": ";
      Node(Child(path, token), label, level + 1);
    }
    if (n > kMembersShown) More(n - kMembersShown, level);
  }

  void Array(const std::string& path, std::string line, int64_t level) {
    auto n = static_cast<int64_t>(Query("JSONZEP_GetArraySize", path, "V_Value"));
    line += "array of " + std::to_string(n);
    std::string shape = Shape(path);
    if (shape.find('x') != std::string::npos) line += ", shape " + shape;
    lines.push_back(line);
    if (level >= depth_) return;
    for (int64_t i = 0; i < n && i < kElementsShown; ++i)
      Node(Child(path, std::to_string(i)), "[" + std::to_string(i) + "]: ", level + 1);
    if (n > kElementsShown) More(n - kElementsShown, level);
  }

  // The bounding shape of the nested arrays, "2x3"; one level when they hold no arrays.
  std::string Shape(const std::string& path) {
    Quiet("JSONZEP_GetMaxArraySize", "", path, ", " + shapeWave_);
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

  double Query(const char* op, const std::string& path, const char* variable) {
    Quiet(op, "", path);
    auto v = in_.session.LookupVariable(variable);
    return v && !v->isString ? v->number : -1;
  }

  std::string TextOf(const char* variable) {
    auto v = in_.session.LookupVariable(variable);
    return v && v->isString ? v->text : "";
  }

  // An operation with /Z /Q, its history lines taken back; a failure ends the walk.
  void Quiet(const char* op, const std::string& flags, const std::string& path,
             const std::string& after = "") {
    const Session::HistoryMark mark = in_.session.MarkHistory();
    std::string rest = "/Z /Q " + flags + " " + FormatNumber(id_) + ", " + Literal(path) + after;
    int32_t result = in_.CallOperation(op, rest);
    in_.session.RewindHistory(mark);
    // Under /Z the code is in V_flag, unless the host refused V_flag itself.
    auto flag = in_.session.LookupVariable("V_flag");
    if (result == 0 && flag && !flag->isString) result = static_cast<int32_t>(flag->number);
    if (result != 0)
      throw SyntaxFailure(std::string("outline: ") + op + " failed at " + Literal(path) + " with " +
                          std::to_string(result));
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
  double id_;
  int64_t depth_;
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
  if (parts.empty() || parts.size() > 3 || Trim(parts[0]).empty())
    throw SyntaxFailure("outline ID [, PATH] [, DEPTH]");
  double id = EvaluateNumber(parts[0], session.Lookup());
  std::string path = parts.size() > 1 ? EvaluateString(parts[1], session.Lookup()) : "";
  int64_t depth =
      parts.size() > 2 ? WholeNumber(parts[2], session.Lookup(), "depth") : kDefaultDepth;
  if (depth < 0) throw SyntaxFailure("depth out of range: " + Trim(parts[2]));
  Session::VariableTable before = session.CopyOfVariables();
  // The document and the path as the user gave them are checked aloud: a bad id or path shows
  // the module's own message and code.
  int32_t result = CallOperation("JSONZEP_GetType", FormatNumber(id) + ", " + Literal(path));
  OutlineWalk walk(*this, id, depth);
  try {
    if (result == 0) walk.Node(path, "", 0);
  } catch (...) {
    walk.CleanUp();
    session.RestoreVariables(std::move(before));
    throw;
  }
  walk.CleanUp();
  session.RestoreVariables(std::move(before));
  for (const auto& line : walk.lines) session.AddLine(line);
  return result;
}

}  // namespace zephost
