// `help`: the commands a user can type, and the syntax of one of them in readable form. The
// syntax of an operation comes from the template the module registered; its one-line
// description from the help file that ships beside the module, when there is one.
#include <algorithm>
#include <map>

#include "builtins.h"
#include "interpreter.h"
#include "nearest_name.h"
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

void AddTable(Session& session, const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  for (const auto& [left, right] : rows)
    session.AddLine("  " + left + std::string(width - left.size() + 2, ' ').append(right));
}

// A flag or parameter as `help` lists it: "/Z[=ZIn]", "/A", "jsonID".
std::string ItemLabel(const TemplateGroup& g) {
  std::string label = ReadableGroup(g);
  if (g.isFlag || g.optional) label = label.substr(1, label.size() - 2);
  return label;
}

// The line of the help file whose first field is `key` ("NAME" or "NAME /FLAG"); its text.
std::string HelpFileText(const std::string& helpFile, const std::string& key) {
  size_t start = 0;
  while (start < helpFile.size()) {
    size_t end = helpFile.find('\n', start);
    if (end == std::string::npos) end = helpFile.size();
    std::string line = helpFile.substr(start, end - start);
    size_t tab = line.find('\t');
    if (tab != std::string::npos && EqualsNoCase(line.substr(0, tab), key))
      return Trim(line.substr(tab + 1));
    start = end + 1;
  }
  return "";
}

std::vector<std::string> CommandNames(const Session& session) {
  std::vector<std::string> names;
  for (const auto& op : session.Operations()) names.push_back(op.parsed.name);
  for (const Builtin& b : Builtins()) names.push_back(b.name);
  return names;
}

}  // namespace

std::string Interpreter::NearestName(const std::string& word) const {
  return zephost::NearestName(word, CommandNames(session));
}

std::string Interpreter::OperationDescription(const std::string& name) const {
  return HelpFileText(server.helpFile, name);
}

void Interpreter::HelpIndex() {
  session.AddLine(session.Operations().empty() ? "operations: none (the module is not loaded)"
                                               : "operations (help NAME shows the syntax of one):");
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& op : session.Operations())
    rows.push_back({op.parsed.name, OperationDescription(op.parsed.name)});
  AddTable(session, rows);
  session.AddLine("built-ins:");
  rows.clear();
  for (const Builtin& b : Builtins()) rows.push_back({b.syntax, b.description});
  AddTable(session, rows);
  session.AddLine("functions in expressions:");
  rows.clear();
  for (const ExpressionFunction& f : ExpressionFunctions())
    rows.push_back({f.syntax, f.description});
  AddTable(session, rows);
}

// The syntax, what the operation does, the kinds of its values, each flag and parameter with
// the line its page gives it, and the page.
void Interpreter::HelpOperation(const RegisteredOperation& op) {
  const Template& t = op.parsed;
  session.AddLine(ReadableSyntax(t));
  std::string description = OperationDescription(t.name);
  if (!description.empty()) session.AddLine("  " + description);
  std::string kinds = ParameterKinds(t);
  if (!kinds.empty()) session.AddLine("  " + kinds);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const TemplateGroup& g : t.groups) {
    std::string text = HelpFileText(server.helpFile, t.name + " " + (g.isFlag ? "/" : "") + g.name);
    if (!text.empty()) rows.push_back({ItemLabel(g), text});
  }
  AddTable(session, rows);
  // The help file is written from the pages, one per operation, named for it.
  if (!description.empty()) session.AddLine("  page: docs/operations/" + t.name + ".md");
}

int32_t Interpreter::Help(const std::string& args) {
  if (args.empty()) {
    HelpIndex();
    return 0;
  }
  if (const RegisteredOperation* op = session.FindOperation(args)) {
    HelpOperation(*op);
    return 0;
  }
  if (const Builtin* b = FindBuiltin(args)) {
    session.AddLine(b->syntax);
    session.AddLine(std::string("  ") + b->description);
    return 0;
  }
  throw SyntaxFailure("no command \"" + args + "\"" + DidYouMean(args, CommandNames(session)));
}

}  // namespace zephost
