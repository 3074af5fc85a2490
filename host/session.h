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

// Its state is private, behind one lock that each method takes for what it does. The lock is
// recursive because work done under it calls other methods: a wave table printed, a free
// wave's line, a variable looked up while a wave is filled. Only `settings` is outside it:
// `set` and the tests change them between commands, and they are read without the lock.
class Session {
 public:
  explicit Session(HostSettings s);

  HostSettings settings;

  // History: every line a user sees, in order.
  void AddLine(const std::string& line);   // appends line + "\n"
  void AddLines(const std::string& text);  // one history line per line of text
  void AddNotice(const std::string& text, int64_t flags);
  void Fault(const std::string& text);  // a protocol fault of the module: "!! host: TEXT"
  void AddMessageBox(const std::string& text, const std::string& caption, uint32_t type);
  // A line that reports a fault in the host's own words ("  ** leak: ...").
  void AddFaultLine(const std::string& line);
  void MarkFailure();  // a command failed
  bool AnyFailure() const;
  bool ProtocolFault() const;
  std::string History() const;
  std::vector<Notice> Notices() const;
  std::vector<MessageBoxCall> MessageBoxes() const;
  void ClearHistory();  // the history, the notices and the message boxes
  // Where the history and the notices end now, to take back what came after.
  struct HistoryMark {
    size_t historySize = 0;
    size_t notices = 0;
  };
  HistoryMark MarkHistory() const;
  void RewindHistory(const HistoryMark& mark);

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
  // Makes the variable, 0 or "", unless the session's table holds it with that kind already.
  void MakeVariableOfKind(const std::string& name, bool isString);
  // The session's table of variables (not the threads' own), to be put back as it was.
  using VariableTable = std::map<std::string, Variable>;  // key: lower-case name
  VariableTable CopyOfVariables() const;
  void RestoreVariables(VariableTable table);

  // The operations the module registered, in order. They are registered while the module
  // loads, before any command runs, and read without the lock afterwards.
  const std::vector<RegisteredOperation>& Operations() const;
  const RegisteredOperation* FindOperation(const std::string& name) const;
  // False when an operation of that name (in any case) is registered already.
  bool RegisterOperation(RegisteredOperation op);

  // Runs `work(WaveStore&)` under the lock and returns what it returns. A wave it finds is
  // the caller's to use afterwards only as far as no other thread kills it.
  template <typename Work>
  decltype(auto) WithWaves(Work&& work) {
    const std::lock_guard lock(mutex_);
    return work(waves_);
  }

 private:
  // The calling thread's own table of variables; null for a thread that uses the session's.
  ThreadVariables* OwnVariables();
  // Sets a variable in the calling thread's table, or the session's.
  void StoreVariable(const std::string& name, bool isString, double number, std::string_view text);

  mutable std::recursive_mutex mutex_;
  std::string history_;
  std::vector<Notice> notices_;
  std::vector<MessageBoxCall> boxes_;
  bool anyFailure_ = false;
  bool protocolFault_ = false;
  std::vector<RegisteredOperation> operations_;
  VariableTable variables_;
  // Every thread's own table, kept after its thread has ended.
  std::vector<std::unique_ptr<ThreadVariables>> threadVariables_;
  WaveStore waves_;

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
