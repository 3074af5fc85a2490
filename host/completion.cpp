// Completion at the prompt: which words may finish the word being typed.
#include "builtins.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

void AddMatching(std::vector<std::string>& out, const std::string& prefix,
                 const std::string& name) {
  if (ToLower(name).rfind(ToLower(prefix), 0) == 0) out.push_back(name);
}

}  // namespace

std::vector<std::string> Interpreter::Completions(const std::string& line) {
  // The operations are known once the module is in; its credit notice then comes before the
  // echo of the line being typed, as for any first line that needs it.
  server.EnsureLoaded();
  size_t start = line.find_last_of(" \t,") == std::string::npos ? 0 : line.find_last_of(" \t,") + 1;
  std::string partial = line.substr(start);
  std::string before = Trim(line.substr(0, start));
  std::vector<std::string> out;
  std::string command, rest;
  SplitWord(before, command, rest);
  if (before.empty() || EqualsNoCase(before, "help") || EqualsNoCase(before, "inproc") ||
      EqualsNoCase(before, "thread")) {
    for (const auto& op : session.operations) AddMatching(out, partial, op.parsed.name);
    if (!EqualsNoCase(before, "inproc") && !EqualsNoCase(before, "thread"))
      for (const Builtin& b : Builtins()) AddMatching(out, partial, b.name);
    return out;
  }
  if (!partial.empty() && partial[0] == '/') {
    if (const RegisteredOperation* op = session.FindOperation(command))
      for (const TemplateGroup& g : op->parsed.groups)
        if (g.isFlag) AddMatching(out, partial, "/" + g.name);
  }
  return out;
}

}  // namespace zephost
