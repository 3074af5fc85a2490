// The one state both rooms of the host share: the settings, the history a user sees, the
// variables and waves, and the operations the module registered. The protocol server changes
// it when the module asks; the interpreter when a command line does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "waves.h"
#include "zephost.h"

namespace zephost {

struct Variable {
  std::string name;  // as first written
  bool isString = false;
  double number = 0;
  std::string text;
};

// What the host knows about the operation that is running on this thread.
struct RunningOperation {
  const RegisteredOperation* op = nullptr;
  std::vector<std::string> allowedNumeric;  // lower case
  std::vector<std::string> allowedString;
  std::map<int32_t, void**> destinationRefs;  // reference -> wave that request 223 gave for it
};

struct Session {
  explicit Session(HostSettings s) : settings(std::move(s)) {}

  // History: every line a user sees, in order.
  void AddLine(const std::string& line);   // appends line + "\n"
  void AddLines(const std::string& text);  // one history line per line of text
  void AddNotice(const std::string& text, int64_t flags);
  void Fault(const std::string& text);  // a protocol fault of the module: "!! host: TEXT"
  void AddMessageBox(const std::string& text, const std::string& caption, uint32_t type);

  // Variables, by case-insensitive name.
  std::optional<Value> LookupVariable(const std::string& name);
  VariableLookup Lookup();
  void SetVariable(const std::string& name, const Value& v);
  // A string variable set straight from a module's text: the text is copied once, into the
  // variable's own storage, which a text of no more than its size reuses.
  void SetTextVariable(const std::string& name, std::string_view text);

  const RegisteredOperation* FindOperation(const std::string& name) const;

  HostSettings settings;
  mutable std::recursive_mutex mutex;

  std::string history;
  std::vector<Notice> notices;
  std::vector<MessageBoxCall> boxes;
  bool anyFailure = false;
  bool protocolFault = false;

  std::vector<RegisteredOperation> operations;
  std::map<std::string, Variable> variables;  // key: lower-case name
  WaveStore waves;
};

// The operation running on the calling thread's command, if any.
RunningOperation*& CurrentRunning();
// The session of the live host, for the exported functions; null when there is none.
Session* CurrentSession();
void SetCurrentSession(Session* session);
// The host's tick count (`TickCount`).
uint32_t CurrentTicks();
void SetTicks(uint32_t ticks);

}  // namespace zephost
