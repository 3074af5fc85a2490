#include <cstring>
#include <stdexcept>

#include "host_impl.h"
#include "host_record.h"
#include "module_code.h"
#include "platform.h"
#include "request_codes.h"
#include "text_util.h"
#include "wave_text.h"

namespace zephost {

namespace {
std::atomic<HostImpl*> gCurrent{nullptr};
std::atomic<Host*> gCurrentHost{nullptr};
std::atomic<uint32_t> gTicks{0};

template <typename T>
T ReadAt(const void* base, int64_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

template <typename T>
void WriteAt(void* base, int64_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// The requests the host serves: code, role name, argument count, handler. Every request
// arrives through Dispatch, which checks the count against this table.
struct Request {
  int32_t code;
  int32_t arguments;
  const char* name;
  int64_t (*handler)(HostImpl& host, int32_t code, const uint64_t* args);
};

template <int64_t (HostImpl::*Handler)(const uint64_t*)>
int64_t Serve(HostImpl& host, int32_t, const uint64_t* args) {
  return (host.*Handler)(args);
}

int64_t ServeWave(HostImpl& host, int32_t code, const uint64_t* args) {
  return host.WaveRequest(code, args);
}

constexpr Request kRequests[] = {
    {request::kWaveModified, 1, "HostWaveModified", ServeWave},
    {request::kWaveType, 1, "HostWaveType", ServeWave},
    {request::kWaveData, 1, "HostWaveData", ServeWave},
    {request::kWaveDimensions, 3, "HostWaveDimensions", ServeWave},
    {request::kGetNumericElement, 3, "HostGetNumericElement", ServeWave},
    {request::kSetNumericElement, 3, "HostSetNumericElement", ServeWave},
    {request::kGetTextElement, 3, "HostGetTextElement", ServeWave},
    {request::kSetTextElement, 3, "HostSetTextElement", ServeWave},
    {request::kRegisterOperation, 6, "RegisterOperation", Serve<&HostImpl::RegisterOperation>},
    {request::kSetNumericVariable, 2, "HostSetNumericVariable",
     Serve<&HostImpl::SetNumericVariable>},
    {request::kSetStringVariable, 2, "HostSetStringVariable", Serve<&HostImpl::SetStringVariable>},
    {request::kSetTextWaveContents, 3, "HostSetTextWaveContents",
     Serve<&HostImpl::SetTextContents>},
    {request::kSetOperationWaveRef, 2, "HostSetOperationWaveRef", ServeWave},
    {request::kPrintNotice, 2, "HostPrintNotice", Serve<&HostImpl::PrintNotice>},
    {request::kStackInfo, 2, "GetOrvanRTStackInfo", Serve<&HostImpl::StackInfo>},
    {request::kUseCallRecords, 1, "HostUseCallRecords", Serve<&HostImpl::UseCallRecords>},
    {request::kMakeDestWave, 8, "HostMakeDestWave", ServeWave},
    {request::kGetVersion, 1, "HostGetVersion", Serve<&HostImpl::GetVersion>},
    {request::kWaveMemorySize, 2, "HostWaveMemorySize", ServeWave},
    {request::kGetFunctionTable, 4, "HostGetFunctionTable", Serve<&HostImpl::GetFunctionTable>},
    {request::kGetInt64Element, 3, "HostGetInt64Element", ServeWave},
    {request::kSetInt64Element, 3, "HostSetInt64Element", ServeWave},
    {request::kGetUInt64Element, 3, "HostGetUInt64Element", ServeWave},
    {request::kSetUInt64Element, 3, "HostSetUInt64Element", ServeWave},
};

const Request* FindRequest(int32_t code) {
  for (const Request& r : kRequests)
    if (r.code == code) return &r;
  return nullptr;
}
}  // namespace

// The descriptions of the operations ship beside the module: JSON-64.zep, JSON-64.help.
std::string ReadHelpFile(const std::string& modulePath) {
  size_t dot = modulePath.find_last_of('.');
  size_t slash = modulePath.find_last_of("/\\");
  std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                         ? modulePath
                         : modulePath.substr(0, dot);
  try {
    return ReadWholeFile(base + ".help");
  } catch (const FileFailure&) {
    return "";  // help then shows the syntax alone
  }
}

HostImpl* CurrentImpl() { return gCurrent.load(); }
uint32_t CurrentTicks() { return gTicks.load(); }
void SetTicks(uint32_t ticks) { gTicks = ticks; }

HostImpl::HostImpl(Host& o, HostSettings s) : owner(o), settings(std::move(s)) {
  mainThread = std::this_thread::get_id();
  waves.layoutWord = settings.waveLayout == WaveLayout::kFast ? kFastLayoutWord : kOtherLayoutWord;
  void (*entry)(void*) = &HostImpl::CallbackEntry;
  std::memcpy(record + kRecordCallbackOffset, &entry, sizeof entry);
}

HostImpl::~HostImpl() {
  // The module's documents die with the library; its static destructors run now.
  if (library != nullptr) platform::CloseLibrary(library);
}

void HostImpl::AddLine(const std::string& line) {
  std::lock_guard lock(mutex);
  history += line;
  history += '\n';
}

void HostImpl::Fault(const std::string& text) {
  std::lock_guard lock(mutex);
  protocolFault = true;
  anyFailure = true;
  AddLine("!! host: " + text);
}

void HostImpl::AddNotice(const std::string& text, int64_t flags) {
  std::lock_guard lock(mutex);
  notices.push_back({text, flags});
  bool wellFormed = !text.empty() && text.back() == '\r';
  std::string body = wellFormed ? text.substr(0, text.size() - 1) : text;
  for (char c : body) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7F) wellFormed = false;
  }
  std::string prefix = settings.showNoticeFlags ? "[" + std::to_string(flags) + "] " : "";
  if (wellFormed) {
    AddLine(prefix + body);
  } else {
    AddLine(prefix + "!notice \"" + EscapeBytes(text) + "\"");
  }
}

void HostImpl::AddMessageBox(const std::string& text, const std::string& caption, uint32_t type) {
  std::lock_guard lock(mutex);
  boxes.push_back({text, caption, type});
  AddLine("[MessageBox " + caption + "] " + EscapeBytes(text));
}

bool HostImpl::LoadModule(const std::string& path) {
  loadAttempted = true;
  library = platform::OpenLibrary(path, loadError);
  if (library == nullptr) return false;
  void* symbol = platform::LibrarySymbol(library, "ZEPMain");
  if (symbol == nullptr) {
    loadError = "no ZEPMain in " + path;
    return false;
  }
  ZepMainFunction zepMain;
  std::memcpy(&zepMain, &symbol, sizeof zepMain);
  moduleErrorTexts = platform::ModuleErrorTexts(library, path);
  helpFile = ReadHelpFile(path);
  AttachModule(zepMain);
  return true;
}

void HostImpl::AttachModule(ZepMainFunction zepMain) {
  loadAttempted = true;
  mainThread = std::this_thread::get_id();
  inZepMain = true;
  zepReturn = zepMain(recordHandle);
  inZepMain = false;
  resultWord = ReadAt<int64_t>(record, kRecordResultOffset);
  loaded = true;
  if (resultWord != 0) {
    std::string text = ErrorText(static_cast<int32_t>(resultWord));
    AddLine("  ** ZEPMain: error " + std::to_string(resultWord) +
            (text.empty() ? "" : ": " + text));
  }
  if ((resultWord == 0) != (zepReturn == 0))
    Fault("ZEPMain returned " + std::to_string(zepReturn) + " with result word " +
          std::to_string(resultWord));
}

bool HostImpl::EnsureLoaded() {
  if (loaded) return true;
  if (loadAttempted) return false;
  if (modulePath.empty()) {
    loadAttempted = true;
    loadError = "no module to load";
    return false;
  }
  return LoadModule(modulePath);
}

void HostImpl::CallbackEntry(void* arg) {
  const HostCodeScope hostCode;
  HostImpl* self = gCurrent.load();
  if (self == nullptr) return;
  if (arg == self->recordHandle) {
    // Legacy mode: everything travels in the host record.
    unsigned char* r = self->record;
    int32_t code = ReadAt<int16_t>(r, kRecordMessageCodeOffset);
    int32_t count = ReadAt<int16_t>(r, kRecordArgumentCountOffset);
    uint64_t args[kMaxRequestArguments] = {};
    if (count < 0 || count > kMaxRequestArguments) {
      self->Fault("legacy request " + std::to_string(code) + " with argument count " +
                  std::to_string(count));
      WriteAt<int64_t>(r, kRecordResultOffset, kBadArguments);
      return;
    }
    for (int i = 0; i < count; ++i)
      args[i] = ReadAt<uint64_t>(r, kRecordArgumentsOffset + int64_t{8} * i);
    int64_t result = self->Dispatch(code, args, count);
    WriteAt<int64_t>(r, kRecordResultOffset, result);
    return;
  }
  unsigned char* block = static_cast<unsigned char*>(arg);
  int32_t version = ReadAt<int32_t>(block, kBlockVersionOffset);
  if (version != kCallBlockVersion) {
    self->Fault("call block of version " + std::to_string(version));
    return;
  }
  int32_t code = ReadAt<int32_t>(block, kBlockCodeOffset);
  int32_t count = ReadAt<int32_t>(block, kBlockArgumentCountOffset);
  if (!self->recordMode) {
    self->Fault("call block for request " + std::to_string(code) + " although record mode is off");
    WriteAt<int64_t>(block, kBlockResultOffset, kBadArguments);
    return;
  }
  if (ReadAt<void**>(block, kBlockRecordOffset) != self->recordHandle)
    self->Fault("call block for request " + std::to_string(code) + " names another host record");
  for (int64_t i = kBlockReservedBegin; i < kBlockResultOffset; ++i) {
    if (block[i] != 0) {
      self->Fault("call block for request " + std::to_string(code) +
                  " with nonzero reserved bytes");
      break;
    }
  }
  if (count < 1 || count > kMaxRequestArguments) {
    self->Fault("call block for request " + std::to_string(code) + " with argument count " +
                std::to_string(count));
    WriteAt<int64_t>(block, kBlockResultOffset, kBadArguments);
    return;
  }
  const unsigned char* argArray = ReadAt<const unsigned char*>(block, kBlockArgumentsOffset);
  uint64_t args[kMaxRequestArguments] = {};
  for (int i = 0; i < count; ++i) args[i] = ReadAt<uint64_t>(argArray, int64_t{8} * i);
  WriteAt<int64_t>(block, kBlockResultOffset, self->Dispatch(code, args, count));
}

int64_t HostImpl::Dispatch(int32_t code, const uint64_t* a, int32_t count) {
  {
    std::lock_guard lock(mutex);
    ++requestCounts[code];
    auto it = failRequests.find(code);
    if (it != failRequests.end() && --it->second == 0) {
      failRequests.erase(it);
      return kRefused;
    }
  }
  const Request* request = FindRequest(code);
  if (request == nullptr) {
    Fault("unknown request " + std::to_string(code));
    return kBadArguments;
  }
  if (count != request->arguments) {
    Fault("request " + std::to_string(code) + " with " + std::to_string(count) +
          " arguments instead of " + std::to_string(request->arguments));
    return kBadArguments;
  }
  return request->handler(*this, code, a);
}

// ---- Host ----

Host::Host(HostSettings settings) : impl_(std::make_unique<HostImpl>(*this, std::move(settings))) {
  if (gCurrent.load() != nullptr) throw std::logic_error("zephost: only one Host at a time");
  gCurrent = impl_.get();
  gCurrentHost = this;
  gTicks = 0;
  ResetCallCounters();
  HostImpl* impl = impl_.get();
  Handles().SetFaultSink([impl](const std::string& text) { impl->Fault(text); });
}

Host::~Host() {
  Handles().SetFaultSink(nullptr);
  Handles().FailAllocation(0);
  impl_.reset();
  Handles().Clear();
  gCurrent = nullptr;
  gCurrentHost = nullptr;
}

Host* Host::Current() { return gCurrentHost.load(); }
HostSettings& Host::Settings() { return impl_->settings; }
bool Host::LoadModule(const std::string& path) {
  impl_->modulePath = path;
  return impl_->LoadModule(path);
}
const std::string& Host::LoadError() const { return impl_->loadError; }
void Host::AttachModule(ZepMainFunction zepMain) { impl_->AttachModule(zepMain); }
bool Host::Loaded() const { return impl_->loaded; }
int64_t Host::ZepMainResultWord() const { return impl_->resultWord; }
int32_t Host::ZepMainReturn() const { return impl_->zepReturn; }
bool Host::RecordMode() const { return impl_->recordMode; }
void Host::SetModulePath(const std::string& path) { impl_->modulePath = path; }
void Host::SetShowComments(bool show) { impl_->showComments = show; }
bool Host::QuitRequested() const { return impl_->quitRequested; }
std::vector<std::string> Host::Completions(const std::string& line) {
  return impl_->Completions(line);
}
int32_t Host::Run(const std::string& line) { return impl_->Run(line); }
int32_t Host::RunOnSecondThread(const std::string& line) { return impl_->Run("thread " + line); }
bool Host::AnyFailure() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->anyFailure;
}
bool Host::ProtocolFaults() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->protocolFault;
}
std::string Host::History() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->history;
}
void Host::ClearHistory() {
  std::lock_guard lock(impl_->mutex);
  impl_->history.clear();
  impl_->notices.clear();
  impl_->boxes.clear();
}
std::vector<Notice> Host::Notices() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->notices;
}
std::vector<MessageBoxCall> Host::MessageBoxes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->boxes;
}
size_t Host::LiveHandles() const { return Handles().LiveHandles(); }
size_t Host::LivePointers() const { return Handles().LivePointers(); }
int64_t Host::RequestCount(int32_t code) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->requestCounts.find(code);
  return it == impl_->requestCounts.end() ? 0 : it->second;
}
std::map<int32_t, int64_t> Host::RequestCounts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requestCounts;
}
void Host::ResetRequestCounts() {
  std::lock_guard lock(impl_->mutex);
  impl_->requestCounts.clear();
}
int64_t Host::ExportCallCount(const std::string& name) const { return ExportCalls(name); }
int64_t Host::TableCallCount(int slot) const { return TableCalls(slot); }

std::optional<double> Host::GetNumber(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->variables.find(ToLower(name));
  if (it == impl_->variables.end() || it->second.isString) return std::nullopt;
  return it->second.number;
}
std::optional<std::string> Host::GetString(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->variables.find(ToLower(name));
  if (it == impl_->variables.end() || !it->second.isString) return std::nullopt;
  return it->second.text;
}
void Host::SetNumber(const std::string& name, double value) {
  impl_->SetVariable(name, Value::Number(value));
}
void Host::SetString(const std::string& name, const std::string& value) {
  impl_->SetVariable(name, Value::Text(value));
}
void Host::SetTickCount(uint32_t ticks) { gTicks = ticks; }
void Host::FailRequest(int32_t code, int n) {
  std::lock_guard lock(impl_->mutex);
  if (n <= 0) {
    impl_->failRequests.erase(code);
  } else {
    impl_->failRequests[code] = n;
  }
}
void Host::FailHandleAllocation(int n) { Handles().FailAllocation(n); }
void Host::CancelFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->failRequests.clear();
  Handles().FailAllocation(0);
}
const std::vector<RegisteredOperation>& Host::Operations() const { return impl_->operations; }
Wave* Host::FindWave(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->waves.Find(path);
}
std::string Host::WaveText(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  Wave* w = impl_->waves.Find(path);
  return w ? DescribeWave(*w) : std::string();
}

std::string HostImpl::ErrorText(int32_t code) const {
  constexpr int32_t kFirstModuleCode = 10001;
  if (code >= kFirstModuleCode && code - kFirstModuleCode < std::ssize(moduleErrorTexts))
    return moduleErrorTexts[static_cast<size_t>(code - kFirstModuleCode)];
  return HostErrorText(code);
}

std::string HostErrorText(int32_t code) {
  switch (code) {
    case kOutOfMemory:
      return "out of memory";
    case kExpectedWaveName:
      return "expected wave name";
    case kInvalidHandleOrSize:
      return "invalid handle or size";
    case kNullString:
      return "string parameter is null";
    case kUnknownWaveType:
      return "unknown wave type";
    case kNullWaveParameter:
      return "wave parameter is null";
    case kTextWaveNotAllowed:
      return "text wave not allowed here";
    case kIndexOutOfRange:
      return "index out of range";
    case kNumberOutOfRange:
      return "number out of range";
    case kNumberNotFinite:
      return "number is NaN or infinite";
    case kNullWave:
      return "null wave";
    case kNotOnMainThread:
      return "not allowed off the main thread";
    case kKindNotSupported:
      return "wave kind not supported for element access";
    case kRefused:
      return "request refused by the host";
    case kBadArguments:
      return "bad request arguments";
    case kNoSuchVariable:
      return "variable not defined for this operation";
    case kNoSuchWave:
      return "no such wave";
    case kNoSuchFolder:
      return "no such data folder";
    default:
      return {};
  }
}

}  // namespace zephost
