// What the built-ins that look into a document (outline, show) share: the module's registered
// operations run on the user's behalf, quietly (/Z /Q) and with their history lines taken back,
// and the user's variables given back as they were when the built-in ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "interpreter.h"

namespace zephost {

// A string as a literal of the command language that gives back exactly these bytes.
std::string Literal(const std::string& bytes);
// The path of a member or element: the token after the container's path.
std::string Child(const std::string& path, const std::string& token);
// A path token as GetKeys escapes it (~0 for '~', ~1 for '/'), as the member's name.
std::string Unescaped(const std::string& token);

class QuietCalls {
 public:
  // `builtin` names the built-in in the message of a failure.
  QuietCalls(Interpreter& in, const char* builtin) : in_(in), builtin_(builtin) {}

  // `op FLAGS ID, "PATH"AFTER` with /Z /Q; nothing reaches the history. A failure throws a
  // SyntaxFailure that names the operation, the path and the code.
  void Run(const char* op, const std::string& flags, double id, const std::string& path,
           const std::string& after = "");
  // `op REST` with /Z /Q, for an operation that takes no path; `where` is named in a failure.
  void Call(const char* op, const std::string& rest, const std::string& where = "");
  // A numeric variable's value after a call; -1 when it is not a number.
  double Number(const char* variable);
  std::string Text(const char* variable);

 private:
  Interpreter& in_;
  const char* builtin_;
};

// The user's variables, kept when made and put back when it goes: the operations a built-in
// runs set V_flag, V_Value and S_Value, which the user did not ask for.
class KeptVariables {
 public:
  explicit KeptVariables(Session& session);
  ~KeptVariables();
  KeptVariables(const KeptVariables&) = delete;
  KeptVariables& operator=(const KeptVariables&) = delete;

 private:
  Session& session_;
  Session::VariableTable before_;
};

}  // namespace zephost
