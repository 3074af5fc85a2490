// The stand-in host: plays Orvan's side of the extension interface for tests, fuzzers,
// benchmarks and the `zephost` command. It knows a module only through ZEPMain and the protocol.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "template.h"
#include "waves.h"

namespace zephost {

enum class WaveLayout { kFast, kRequests };

// Host codes of the host's own (texts in HostErrorText).
inline constexpr int32_t kRefused = 2001;       // refused request, fault injection
inline constexpr int32_t kBadArguments = 2002;  // malformed request
inline constexpr int32_t kNoSuchVariable = 2003;
inline constexpr int32_t kNoSuchWave = 2004;
inline constexpr int32_t kNoSuchFolder = 2005;

// The characters that end a word for completion at the prompt (Host::Completions completes the
// text after the last of them).
inline constexpr const char* kCompletionWordBreaks = " \t,(\"=+*{";

struct HostSettings {
  int32_t hostVersion = 804;  // times 100; request 238 reports hostVersion * 10 + versionExtraDigit
  int32_t versionExtraDigit = 0;
  std::optional<int32_t> reported238;  // when set, request 238 answers exactly this
  bool patternNewWaves = false;        // waves made by request 223 hold 0xA5 bytes / "\xA5" texts
  bool showNoticeFlags = false;        // history prefixes each notice with "[F] "
  bool answer238 = true;
  std::optional<std::array<uint16_t, 4>> fileVersion = std::array<uint16_t, 4>{8, 0, 4, 0};
  bool acceptRecords = true;    // request 221
  bool fillMemoryTable = true;  // request 292
  WaveLayout waveLayout = WaveLayout::kFast;
  std::string stackText = "ProcA->ProcB";
  bool refuseStack = false;
  std::array<int32_t, 2> trailer = {0, 0};
  bool stopOnError = false;
};

struct Notice {
  std::string text;  // as received, with its carriage return
  int64_t flags = 0;
};

struct MessageBoxCall {
  std::string text;
  std::string caption;
  uint32_t type = 0;
};

using ZepMainFunction = int32_t (*)(void**);
using RunnerFunction = int32_t (*)(void*);

struct RegisteredOperation {
  std::string templateText;
  std::string numericVariables;  // as registered, e.g. "V_flag;V_Value;"
  std::string stringVariables;
  int64_t recordSize = 0;
  RunnerFunction runner = nullptr;
  int64_t options = 0;
  Template parsed;  // name, groups and the derived record layout
};

struct HostImpl;

class Host {
 public:
  explicit Host(HostSettings settings = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host that the C exports and the callback entry serve; null when none.
  static Host* Current();

  HostSettings& Settings();  // change only before the module is loaded

  // dlopen + dlsym("ZEPMain"), then AttachModule. False when the library or symbol is missing
  // (LoadError() says why); true once ZEPMain was called, whatever its result.
  bool LoadModule(const std::string& path);
  const std::string& LoadError() const;
  // Builds the host record and calls ZEPMain once.
  void AttachModule(ZepMainFunction zepMain);
  bool Loaded() const;
  // Module that the first command needing it loads (scripts load lazily).
  void SetModulePath(const std::string& path);
  // Comment lines of scripts appear in the history (the demo's tour reads as a story).
  void SetShowComments(bool show);
  bool QuitRequested() const;  // a `quit` or `exit` ran; later lines do nothing
  // Words that complete the last word of `line` at the prompt: operation and built-in names
  // at the start, an operation's flags after a '/', names after `help`. Loads the module.
  std::vector<std::string> Completions(const std::string& line);
  int64_t ZepMainResultWord() const;
  int32_t ZepMainReturn() const;
  bool RecordMode() const;  // whether request 221 was accepted

  // Executes one command line as if typed; appends to the history. Returns the operation's
  // result code (0 for success); built-ins return 0 or a nonzero code of their own.
  int32_t Run(const std::string& line);
  // Runs every line; true when no command failed. Stops early under stop-on-error.
  bool RunScript(const std::string& text);
  int32_t RunOnSecondThread(const std::string& line);
  bool AnyFailure() const;      // a command failed since construction
  bool ProtocolFaults() const;  // a "!! host:" line or a leak was recorded

  std::string History() const;
  void ClearHistory();
  std::vector<Notice> Notices() const;
  std::vector<MessageBoxCall> MessageBoxes() const;

  size_t LiveHandles() const;
  size_t LivePointers() const;
  int64_t RequestCount(int32_t code) const;
  std::map<int32_t, int64_t> RequestCounts() const;
  void ResetRequestCounts();
  // Calls of the exported memory functions ("NewHandle", ...) and of table slots since start.
  int64_t ExportCallCount(const std::string& name) const;
  int64_t TableCallCount(int slot) const;

  std::optional<double> GetNumber(const std::string& name) const;
  std::optional<std::string> GetString(const std::string& name) const;
  void SetNumber(const std::string& name, double value);
  void SetString(const std::string& name, const std::string& value);

  void SetTickCount(uint32_t ticks);
  void FailRequest(int32_t code, int n);
  void FailHandleAllocation(int n);
  void CancelFaults();

  const std::vector<RegisteredOperation>& Operations() const;

  // Waves (by name or path, e.g. "w", "root:sub:w", "_free1_"); null when none.
  Wave* FindWave(const std::string& path) const;
  std::string WaveText(const std::string& path) const;  // the printwave text
  std::vector<Wave*> Waves() const;                     // every wave, in creation order

  // The host record's handle as ZEPMain received it, and a callback entry of the caller's in
  // place of the host's (to watch every request before handing it on to CallbackEntry).
  void** RecordHandle() const;
  void InterposeCallback(void (*entry)(void*));
  static void CallbackEntry(void* arg);  // the host's own entry

 private:
  std::unique_ptr<HostImpl> impl_;
};

// The host's texts for its own error codes; empty for codes it has no text for.
std::string HostErrorText(int32_t code);

}  // namespace zephost
