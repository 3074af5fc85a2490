// The built-in commands of the script language, one table row each: the interpreter, `help`,
// the prompt's completion and the choice of when to load the module all read this table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephost {

class Interpreter;

struct Builtin {
  const char* name;
  // The module is loaded before the echo of a line that runs this built-in, so that its credit
  // notice comes first.
  bool needsModule;
  int32_t (Interpreter::*handler)(const std::string& args);
  const char* syntax;
  const char* description;
};

const std::vector<Builtin>& Builtins();
const Builtin* FindBuiltin(const std::string& name);  // case-insensitive; null when none

// Functions of expressions, for `help` and completion ("readfile(PATH)" and the like).
struct ExpressionFunction {
  const char* syntax;
  const char* description;
};
const std::vector<ExpressionFunction>& ExpressionFunctions();

}  // namespace zephost
