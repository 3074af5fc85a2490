// Text out of the host as it is: printtext to the history, writefile to a file.
#include "expression.h"
#include "files.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

int32_t Interpreter::PrintText(const std::string& args) {
  // The history is made of lines: a text that ends in a line break gives no empty line after it.
  std::string text = EvaluateString(args, session.Lookup());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  session.AddLine(text);
  return 0;
}

int32_t Interpreter::WriteFile(const std::string& args) {
  auto parts = SplitTopLevel(args, ',');
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty())
    throw SyntaxFailure("writefile PATH, EXPR");
  std::string path = EvaluateString(parts[0], session.Lookup());
  WriteWholeFile(path, EvaluateString(parts[1], session.Lookup()));
  return 0;
}

}  // namespace zephost
