// Inside of the stand-in host, shared by its translation units.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expression.h"
#include "files.h"
#include "handles.h"
#include "waves.h"
#include "zephost.h"

namespace zephost {

// A command line the host cannot run; shown as "  ** syntax: TEXT".
struct SyntaxFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t kSyntaxErrorResult = -1;
// A DataFolderAndName value: the folder handle, then the wave name in 256 bytes.
inline constexpr int64_t kDestinationNameOffset = 8;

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
  int64_t NumericElementRequest(int32_t code, Wave& w, const int64_t* indices, uint64_t valueSlot);
  int64_t TextElementRequest(int32_t code, Wave& w, const int64_t* indices, uint64_t handleSlot);
  int32_t ElementIndex(Wave& wave, const int64_t* indices, int64_t& element);

  // Interpreter (interpreter.cpp, operation_call.cpp).
  int32_t Run(const std::string& line);
  int32_t Execute(const std::string& line);  // without echo and leak check
  int32_t RunOperation(const RegisteredOperation& op, const std::string& rest);
  const RegisteredOperation* FindOperation(const std::string& name) const;
  struct Call;
  void ReleaseStrings(Call& call);
  int32_t PutValue(Call& call, const TemplateGroup& g, const std::string& valueText);
  int32_t PutDestination(Call& call, const TemplateGroup& g, const std::string& path);
  void MakeOutputVariables(const std::string& list, bool isString,
                           std::vector<std::string>& allowed);
  std::optional<Value> LookupVariable(const std::string& name);
  VariableLookup Lookup();
  void SetVariable(const std::string& name, const Value& v);
  // A string variable set straight from a module's text: the text is copied once, into the
  // variable's own storage, which a text of no more than its size reuses.
  void SetTextVariable(const std::string& name, std::string_view text);
  void SyntaxError(const std::string& text);
  void ErrorLine(int32_t code);
  void AddLines(const std::string& text);  // one history line per line of text

  // Built-ins (builtins.cpp and the files named there); each takes the text after its name.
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
  int32_t Quit(const std::string& args);
  int32_t NewFolder(const std::string& args);
  int32_t MakeWave(const std::string& args);
  int32_t SetWave(const std::string& args);
  int32_t PrintWave(const std::string& args);
  int32_t KillWave(const std::string& args);
  int32_t ListWaves(const std::string& args);
  // The nearest operation or built-in name to a misspelt one; empty when none is near.
  std::string NearestName(const std::string& word) const;
  std::vector<std::string> Completions(const std::string& line);  // completion.cpp
  // The one-line description of an operation from the help file; empty when none.
  std::string OperationDescription(const std::string& name) const;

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
  bool quitRequested = false;  // quit or exit ran: no further line runs
  bool showComments = false;   // comment lines of scripts appear in the history
  std::string helpFile;        // "NAME<TAB>description" lines beside the module, when present

  std::vector<RegisteredOperation> operations;
  std::map<int32_t, int64_t> requestCounts;
  std::map<int32_t, int> failRequests;        // code -> countdown
  std::map<std::string, Variable> variables;  // key: lower-case name
  std::atomic<int32_t> nextDestinationRef{1};

  WaveStore waves;
};

// The operation running on the calling thread's command, if any.
RunningOperation*& CurrentRunning();
// The trailer words that `inproc` chooses for the command it runs on this thread; null otherwise.
const std::array<int32_t, 2>*& TrailerOverride();
// Whether a line needs the module loaded before its echo.
bool NeedsModule(const std::string& line);
// A numeric expression as a whole number for a count, size or code; SyntaxFailure naming `what`
// when it is not finite or too large.
int64_t WholeNumber(const std::string& text, const VariableLookup& lookup, const std::string& what);

HostImpl* CurrentImpl();
std::string ReadHelpFile(const std::string& modulePath);
uint32_t CurrentTicks();
void SetTicks(uint32_t ticks);

}  // namespace zephost
