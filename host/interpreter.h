// The script interpreter: runs a command line as if typed on the host's command line. Built-ins
// come from their table (builtins.h); operations only from the templates the module registered,
// whose records it fills and whose runners it calls. Help and completion live here too.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.h"
#include "handles.h"
#include "protocol_server.h"
#include "session.h"

namespace zephost {

// A command line the host cannot run; shown as "  ** syntax: TEXT".
struct SyntaxFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t kSyntaxErrorResult = -1;

class Interpreter {
 public:
  Interpreter(Session& shared, ProtocolServer& protocol) : session(shared), server(protocol) {}

  // One line with its echo and leak check; the operation's result code, 0 for success.
  int32_t Run(const std::string& line);
  int32_t Execute(const std::string& line);  // without echo and leak check

  // Words that complete the last word of `line` at the prompt (completion.cpp).
  std::vector<std::string> Completions(const std::string& line);
  // The nearest operation or built-in name to a misspelt one; empty when none is near.
  std::string NearestName(const std::string& word) const;

  // Built-ins; each takes the text after its name.
  int32_t Print(const std::string& args);
  int32_t PrintText(const std::string& args);
  int32_t WriteFile(const std::string& args);
  int32_t MakeNumber(const std::string& args);
  int32_t MakeString(const std::string& args);
  int32_t Load(const std::string& args);
  int32_t Set(const std::string& args);
  int32_t InProcedure(const std::string& args);
  int32_t OnThread(const std::string& args);
  int32_t Message(const std::string& args);
  int32_t Ticks(const std::string& args);
  int32_t FailCommand(const std::string& args);
  int32_t Counts(const std::string& args);
  int32_t ShowHandles(const std::string& args);
  int32_t ShowOperations(const std::string& args);
  int32_t ShowLayout(const std::string& args);
  int32_t Help(const std::string& args);
  int32_t Outline(const std::string& args);
  int32_t Show(const std::string& args);
  int32_t Quit(const std::string& args);
  int32_t NewFolder(const std::string& args);
  int32_t MakeWave(const std::string& args);
  int32_t SetWave(const std::string& args);
  int32_t PrintWave(const std::string& args);
  int32_t KillWave(const std::string& args);
  int32_t ListWaves(const std::string& args);

  // A registered operation by name, with the text after its name; its result code.
  int32_t CallOperation(const std::string& name, const std::string& rest);

  Session& session;
  ProtocolServer& server;
  bool quitRequested = false;  // quit or exit ran: no further line runs
  bool showComments = false;   // comment lines of scripts appear in the history

 private:
  struct Call;
  int32_t RunOperation(const RegisteredOperation& op, const std::string& rest);
  void ReleaseStrings(Call& call);
  int32_t PutValue(Call& call, const TemplateGroup& g, const std::string& valueText);
  int32_t PutDestination(Call& call, const TemplateGroup& g, const std::string& path);
  void MakeOutputVariables(const std::string& list, bool isString,
                           std::vector<std::string>& allowed);
  int32_t Assign(const std::string& name, const std::string& rest);
  void SyntaxError(const std::string& text);
  void ErrorLine(int32_t code);
  void HelpIndex();
  void HelpOperation(const RegisteredOperation& op);
  // The one-line description of an operation from the help file; empty when none.
  std::string OperationDescription(const std::string& name) const;
};

// The trailer words that `inproc` chooses for the command it runs on this thread; null otherwise.
const std::array<int32_t, 2>*& TrailerOverride();
// Whether a line needs the module loaded before its echo.
bool NeedsModule(const std::string& line);
// A numeric expression as a whole number for a count, size or code; SyntaxFailure naming `what`
// when it is not finite or too large.
int64_t WholeNumber(const std::string& text, const VariableLookup& lookup, const std::string& what);

}  // namespace zephost
