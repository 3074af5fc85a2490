// `help`: the commands a user can type, and the syntax of one of them in readable form. The
// syntax of an operation comes from the template the module registered; its one-line
// description from the help file that ships beside the module, when there is one.
#include <algorithm>
#include <map>

#include "builtins.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

std::string ReadableGroup(const TemplateGroup& g) {
  if (!g.isFlag) return g.optional ? "[" + g.paramName + "]" : g.paramName;
  switch (g.form) {
    case FlagForm::kAlone:
      return "[/" + g.name + "]";
    case FlagForm::kRequiredValue:
      return "[/" + g.name + "=" + g.paramName + "]";
    case FlagForm::kOptionalValue:
      return "[/" + g.name + "[=" + g.paramName + "]]";
    case FlagForm::kOptionalParam:
      return "[/" + g.name + "=[" + g.paramName + "]]";
  }
  return g.name;
}

std::string KindOf(const TemplateGroup& g) {
  if (g.type == ParamType::kNone) return "";
  if (g.type != ParamType::kDataFolderAndName) return ParamTypeName(g.type);
  return g.waveKind == "text" ? "name of a text wave to make" : "name of a wave to make";
}

// "ZIn, jsonID: number; jsonPath: string", kinds in the order they first appear.
std::string ParameterKinds(const Template& t) {
  std::vector<std::pair<std::string, std::string>> kinds;
  for (const TemplateGroup& g : t.groups) {
    std::string kind = KindOf(g);
    if (kind.empty()) continue;
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](auto& k) { return k.first == kind; });
    if (it == kinds.end()) {
      kinds.push_back({kind, g.paramName});
    } else {
      it->second += ", " + g.paramName;
    }
  }
  std::string out;
  for (const auto& [kind, names] : kinds) {
    if (!out.empty()) out += "; ";
    out += names;
    out += ": ";
    out += kind;
  }
  return out;
}

std::string ReadableSyntax(const Template& t) {
  std::string flags, mains;
  for (const TemplateGroup& g : t.groups) {
    std::string& part = g.isFlag ? flags : mains;
    part += (part.empty() ? "" : g.isFlag ? " " : ", ") + ReadableGroup(g);
  }
  std::string out = t.name;
  if (!flags.empty()) out += " " + flags;
  if (!mains.empty()) out += " " + mains;
  return out;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

void AddTable(Interpreter& host, const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  for (const auto& [left, right] : rows)
    host.session.AddLine("  " + left + std::string(width - left.size() + 2, ' ').append(right));
}

}  // namespace

std::string Interpreter::NearestName(const std::string& word) const {
  std::vector<std::string> names;
  for (const auto& op : session.operations) names.push_back(op.parsed.name);
  for (const Builtin& b : Builtins()) names.push_back(b.name);
  std::string lower = ToLower(word), best;
  size_t bestDistance = 0;
  for (const auto& name : names) {
    size_t d = EditDistance(lower, ToLower(name));
    if (best.empty() || d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  // Near means a slip of a key or two, or a quarter of a long name.
  if (!best.empty() && bestDistance <= std::max<size_t>(2, lower.size() / 4)) return best;
  std::string prefixed;
  for (const auto& name : names) {
    if (lower.size() < 3 || ToLower(name).rfind(lower, 0) != 0) continue;
    if (!prefixed.empty()) return "";
    prefixed = name;
  }
  return prefixed;
}

std::string Interpreter::OperationDescription(const std::string& name) const {
  size_t start = 0;
  while (start < server.helpFile.size()) {
    size_t end = server.helpFile.find('\n', start);
    if (end == std::string::npos) end = server.helpFile.size();
    std::string line = server.helpFile.substr(start, end - start);
    size_t tab = line.find('\t');
    if (tab != std::string::npos && EqualsNoCase(line.substr(0, tab), name))
      return Trim(line.substr(tab + 1));
    start = end + 1;
  }
  return "";
}

int32_t Interpreter::Help(const std::string& args) {
  if (args.empty()) {
    session.AddLine(session.operations.empty()
                        ? "operations: none (the module is not loaded)"
                        : "session.operations (help NAME shows the syntax of one):");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& op : session.operations)
      rows.push_back({op.parsed.name, OperationDescription(op.parsed.name)});
    AddTable(*this, rows);
    session.AddLine("built-ins:");
    rows.clear();
    for (const Builtin& b : Builtins()) rows.push_back({b.syntax, b.description});
    AddTable(*this, rows);
    session.AddLine("functions in expressions:");
    rows.clear();
    for (const ExpressionFunction& f : ExpressionFunctions())
      rows.push_back({f.syntax, f.description});
    AddTable(*this, rows);
    return 0;
  }
  if (const RegisteredOperation* op = session.FindOperation(args)) {
    session.AddLine(ReadableSyntax(op->parsed));
    std::string description = OperationDescription(op->parsed.name);
    if (!description.empty()) session.AddLine("  " + description);
    std::string kinds = ParameterKinds(op->parsed);
    if (!kinds.empty()) session.AddLine("  " + kinds);
    return 0;
  }
  if (const Builtin* b = FindBuiltin(args)) {
    session.AddLine(b->syntax);
    session.AddLine(std::string("  ") + b->description);
    return 0;
  }
  std::string near = NearestName(args);
  throw SyntaxFailure("no command \"" + args + "\"" +
                      (near.empty() ? "" : "; did you mean " + near + "?"));
}

}  // namespace zephost
