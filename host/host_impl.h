// Inside of the stand-in host, shared by its translation units.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "expression.h"
#include "handles.h"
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

class HostImpl {
 public:
  HostImpl(Host& owner, HostSettings settings);
  ~HostImpl();

  // Module and record.
  bool LoadModule(const std::string& path);
  void AttachModule(ZepMainFunction zepMain);
  bool EnsureLoaded();  // lazily, from modulePath
  // The text the host shows for a result code: its own, or the module's for its own codes.
  std::string ErrorText(int32_t code) const;
  static void CallbackEntry(void* arg);
  int64_t Dispatch(int32_t code, const uint64_t* args, int32_t count);

  // Requests (requests.cpp).
  int64_t RegisterOperation(const uint64_t* a);
  int64_t SetNumericVariable(const uint64_t* a);
  int64_t SetStringVariable(const uint64_t* a);
  int64_t PrintNotice(const uint64_t* a);
  int64_t StackInfo(const uint64_t* a);
  int64_t UseCallRecords(const uint64_t* a);
  int64_t GetVersion(const uint64_t* a);
  int64_t GetFunctionTable(const uint64_t* a);
  int64_t WaveRequest(int32_t code, const uint64_t* a);  // waves_requests.cpp
  int64_t SetTextContents(const uint64_t* a);
  int64_t MakeDestinationWave(const uint64_t* a);
  int32_t ElementIndex(Wave& wave, const int64_t* indices, int64_t& element);

  // Interpreter (interpreter.cpp).
  int32_t Run(const std::string& line);
  int32_t Execute(const std::string& line);  // without echo and leak check
  int32_t RunOperation(const RegisteredOperation& op, const std::string& rest);
  int32_t RunBuiltin(const std::string& word, const std::string& rest, bool& handled);
  int32_t RunWaveBuiltin(const std::string& word, const std::string& rest, bool& handled);
  std::optional<Value> LookupVariable(const std::string& name);
  VariableLookup Lookup();
  void SetVariable(const std::string& name, const Value& v);
  void CheckDestinations(const RunningOperation& running);
  void SyntaxError(const std::string& text);
  void ErrorLine(int32_t code);

  // History.
  void AddLine(const std::string& line);  // appends line + "\n"
  void AddNotice(const std::string& text, int64_t flags);
  void Fault(const std::string& text);
  void AddMessageBox(const std::string& text, const std::string& caption, uint32_t type);

  Host& owner;
  HostSettings settings;
  mutable std::recursive_mutex mutex;

  std::string history;
  std::vector<Notice> notices;
  std::vector<MessageBoxCall> boxes;
  bool anyFailure = false;
  bool protocolFault = false;

  alignas(16) unsigned char record[256] = {};
  void* recordPointer = record;
  void** recordHandle = &recordPointer;
  std::thread::id mainThread;

  std::string modulePath;
  void* library = nullptr;
  // The module's own texts for its codes 10001, 10002, ..., read from the module file.
  std::vector<std::string> moduleErrorTexts;
  std::string loadError;
  bool loaded = false;
  bool loadAttempted = false;
  int64_t resultWord = 0;
  int32_t zepReturn = 0;
  std::atomic<bool> recordMode{false};
  bool inZepMain = false;

  std::vector<RegisteredOperation> operations;
  std::map<int32_t, int64_t> requestCounts;
  std::map<int32_t, int> failRequests;        // code -> countdown
  std::map<std::string, Variable> variables;  // key: lower-case name
  std::atomic<int32_t> nextDestinationRef{1};

  WaveStore waves;
};

// The operation running on the calling thread's command, if any.
RunningOperation*& CurrentRunning();

HostImpl* CurrentImpl();
uint32_t CurrentTicks();
void SetTicks(uint32_t ticks);

}  // namespace zephost
