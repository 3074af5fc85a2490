// The one state both rooms of the host share: the settings, the history a user sees, the
// variables and waves, and the operations the module registered. The protocol server changes
// it when the module asks; the interpreter when a command line does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
  uint64_t stamp = 0;  // the steady clock's nanoseconds when last set: the latest setting wins
};

// The variables one thread set, in a table of its own (see Session::LookupVariable).
struct ThreadVariables {
  std::mutex mutex;  // its thread's to set; another thread's to look
  std::map<std::string, Variable> variables;
};

// What the host knows about the operation that is running on this thread.
struct RunningOperation {
  const RegisteredOperation* op = nullptr;
  std::vector<std::string> allowedNumeric;  // lower case
  std::vector<std::string> allowedString;
  std::map<int32_t, void**> destinationRefs;  // reference -> wave that request 223 gave for it
};

struct Session {
  explicit Session(HostSettings s);

  // History: every line a user sees, in order.
  void AddLine(const std::string& line);   // appends line + "\n"
  void AddLines(const std::string& text);  // one history line per line of text
  void AddNotice(const std::string& text, int64_t flags);
  void Fault(const std::string& text);  // a protocol fault of the module: "!! host: TEXT"
  void AddMessageBox(const std::string& text, const std::string& caption, uint32_t type);

  // Variables, by case-insensitive name. Threads that the embedding program started itself
  // (not the session's own thread, nor the workers of the `thread` built-in) set theirs in a
  // table of their own, so that threads running operations at once do not take turns at the
  // session's lock for every output. A lookup, from any thread, finds the value set last in
  // any table, as if there were one table.
  std::optional<Value> LookupVariable(const std::string& name);
  VariableLookup Lookup();
  void SetVariable(const std::string& name, const Value& v);
  // A string variable set straight from a module's text: the text is copied once, into the
  // variable's own storage, which a text of no more than its size reuses.
  void SetTextVariable(const std::string& name, std::string_view text);

  const RegisteredOperation* FindOperation(const std::string& name) const;

  // The calling thread's own table of variables; null for a thread that uses the session's.
  ThreadVariables* OwnVariables();

  HostSettings settings;
  mutable std::recursive_mutex mutex;

  std::string history;
  std::vector<Notice> notices;
  std::vector<MessageBoxCall> boxes;
  bool anyFailure = false;
  bool protocolFault = false;

  std::vector<RegisteredOperation> operations;
  std::map<std::string, Variable> variables;  // key: lower-case name
  // Every thread's own table, kept after its thread has ended (under `mutex`).
  std::vector<std::unique_ptr<ThreadVariables>> threadVariables;
  WaveStore waves;

 private:
  // Sets a variable in the calling thread's table, or the session's.
  void StoreVariable(const std::string& name, bool isString, double number, std::string_view text);

  // Tells this session's thread tables from those a session before it left on a thread.
  uint64_t serial_;
  std::thread::id ownThread_;
};

// Makes the calling thread use the session's table of variables (the `thread` built-in's worker).
void ShareSessionVariables();

// The operation running on the calling thread's command, if any.
RunningOperation*& CurrentRunning();
// The session of the live host, for the exported functions; null when there is none.
Session* CurrentSession();
void SetCurrentSession(Session* session);
// The host's tick count (`TickCount`).
uint32_t CurrentTicks();
void SetTicks(uint32_t ticks);

}  // namespace zephost
