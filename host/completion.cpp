// Completion at the prompt: which words may finish the word being typed. At the start of a line
// operation and built-in names; after a '/' the operation's flags; after help, inproc and thread
// names again; elsewhere the functions of expressions with their parenthesis; and inside the
// string of readfile( or writefile, the names of files and folders.
#include <algorithm>
#include <filesystem>

#include "builtins.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

void AddMatching(std::vector<std::string>& out, const std::string& prefix,
                 const std::string& name) {
  if (ToLower(name).rfind(ToLower(prefix), 0) == 0) out.push_back(name);
}

// Where the string literal that the cursor stands in begins (its quote); npos outside strings.
size_t OpenStringStart(const std::string& line) {
  size_t open = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (open != std::string::npos && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      open = open == std::string::npos ? i : std::string::npos;
    }
  }
  return open;
}

// Whether the string at `quote` names a file: the argument of readfile( or writefile's first.
bool NamesFile(const std::string& line, size_t quote) {
  std::string before = ToLower(Trim(line.substr(0, quote)));
  if (before.size() >= 9 && before.compare(before.size() - 9, 9, "readfile(") == 0) return true;
  return before == "writefile";
}

// Files and folders whose path begins with `partial`; folders end in '/'.
std::vector<std::string> FileNames(const std::string& partial) {
  size_t slash = partial.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : partial.substr(0, slash + 1);
  std::string prefix = slash == std::string::npos ? partial : partial.substr(slash + 1);
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || (name[0] == '.' && prefix.empty())) continue;
    out.push_back(folder + name + (entry.is_directory(ec) ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<std::string> Interpreter::Completions(const std::string& line) {
  // The operations are known once the module is in; its credit notice then comes before the
  // echo of the line being typed, as for any first line that needs it.
  server.EnsureLoaded();
  if (size_t quote = OpenStringStart(line); quote != std::string::npos)
    return NamesFile(line, quote) ? FileNames(line.substr(quote + 1)) : std::vector<std::string>{};
  size_t last = line.find_last_of(kCompletionWordBreaks);
  size_t start = last == std::string::npos ? 0 : last + 1;
  std::string partial = line.substr(start);
  std::string before = Trim(line.substr(0, start));
  std::vector<std::string> out;
  std::string command, rest;
  SplitWord(before, command, rest);
  bool operationsHere = EqualsNoCase(before, "inproc") || EqualsNoCase(before, "thread");
  if (before.empty() || EqualsNoCase(before, "help") || operationsHere) {
    for (const auto& op : session.Operations()) AddMatching(out, partial, op.parsed.name);
    if (!operationsHere)
      for (const Builtin& b : Builtins()) AddMatching(out, partial, b.name);
    return out;
  }
  if (!partial.empty() && partial[0] == '/') {
    if (const RegisteredOperation* op = session.FindOperation(command))
      for (const TemplateGroup& g : op->parsed.groups)
        if (g.isFlag) AddMatching(out, partial, "/" + g.name);
    return out;
  }
  if (partial.empty()) return out;
  for (const ExpressionFunction& f : ExpressionFunctions()) {
    std::string syntax = f.syntax;
    AddMatching(out, partial, syntax.substr(0, syntax.find('(') + 1));
  }
  return out;
}

}  // namespace zephost
