/*
 * Connects a loaded module to the session: it runs the module's ZEPMain and answers the requests
 * the module sends back. LoadModule must read the error texts before AttachModule, which may need
 * one to report a failed start. Requests enter at CallbackEntry, which tells by the pointer it
 * gets whether they travel in the shared host record or in a call block. Both ways copy the
 * arguments out, go through Dispatch and store its return value where the module looks for it.
 * Counters and armed refusals can be touched from several threads, so they are atomic or under
 * countsMutex_.
 */
#include "protocol_server.h"

#include <cstring>

#include "files.h"
#include "handles.h"
#include "host_record.h"
#include "module_code.h"
#include "platform.h"
#include "request_codes.h"

namespace zephost {

namespace {

// Copies bytes rather than casting the pointer, so an offset need not be aligned for T and no
// aliasing rule is broken. The offset is in bytes, and the caller answers for its range.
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

// The callback receives nothing but the module's pointer, so it finds its server here. Null makes
// CallbackEntry return without an answer.
std::atomic<ProtocolServer*> gServer{nullptr};

}  // namespace

// The requests the host serves: code, argument count, role name, handler. Every request
// arrives through Dispatch, which checks the count against this table; faults name the
// request as the table does.
struct ProtocolServer::Request {
  int32_t code;
  int32_t arguments;
  const char* name;
  // Gets the arguments without their count, so a handler may index only as far as the table entry
  // promises; Dispatch has compared the two by then.
  int64_t (*handler)(ProtocolServer& server, int32_t code, const uint64_t* args);
};

const ProtocolServer::Request* ProtocolServer::FindRequest(int32_t code) {
  using S = ProtocolServer;
  // Shared by the wave entries; it passes the code on because WaveRequest has to tell them apart,
  // while the other handlers serve one code and drop it.
  static constexpr auto wave = [](S& s, int32_t c, const uint64_t* a) {
    return s.WaveRequest(c, a);
  };
  static constexpr Request kRequests[] = {
      {request::kWaveModified, 1, "HostWaveModified", wave},
      {request::kWaveType, 1, "HostWaveType", wave},
      {request::kWaveData, 1, "HostWaveData", wave},
      {request::kWaveDimensions, 3, "HostWaveDimensions", wave},
      {request::kGetNumericElement, 3, "HostGetNumericElement", wave},
      {request::kSetNumericElement, 3, "HostSetNumericElement", wave},
      {request::kGetTextElement, 3, "HostGetTextElement", wave},
      {request::kSetTextElement, 3, "HostSetTextElement", wave},
      {request::kRegisterOperation, 6, "RegisterOperation",
       [](S& s, int32_t, const uint64_t* a) { return s.RegisterOperation(a); }},
      {request::kSetNumericVariable, 2, "HostSetNumericVariable",
       [](S& s, int32_t, const uint64_t* a) { return s.SetNumericVariable(a); }},
      {request::kSetStringVariable, 2, "HostSetStringVariable",
       [](S& s, int32_t, const uint64_t* a) { return s.SetStringVariable(a); }},
      {request::kSetTextWaveContents, 3, "HostSetTextWaveContents", wave},
      {request::kSetOperationWaveRef, 2, "HostSetOperationWaveRef", wave},
      {request::kPrintNotice, 2, "HostPrintNotice",
       [](S& s, int32_t, const uint64_t* a) { return s.PrintNotice(a); }},
      {request::kStackInfo, 2, "GetOrvanRTStackInfo",
       [](S& s, int32_t, const uint64_t* a) { return s.StackInfo(a); }},
      {request::kUseCallRecords, 1, "HostUseCallRecords",
       [](S& s, int32_t, const uint64_t* a) { return s.UseCallRecords(a); }},
      {request::kMakeDestWave, 8, "HostMakeDestWave", wave},
      {request::kGetVersion, 1, "HostGetVersion",
       [](S& s, int32_t, const uint64_t* a) { return s.GetVersion(a); }},
      {request::kWaveMemorySize, 2, "HostWaveMemorySize", wave},
      {request::kGetFunctionTable, 4, "HostGetFunctionTable",
       [](S& s, int32_t, const uint64_t* a) { return s.GetFunctionTable(a); }},
      {request::kGetInt64Element, 3, "HostGetInt64Element", wave},
      {request::kSetInt64Element, 3, "HostSetInt64Element", wave},
      {request::kGetUInt64Element, 3, "HostGetUInt64Element", wave},
      {request::kSetUInt64Element, 3, "HostSetUInt64Element", wave},
  };
  for (const Request& r : kRequests)
    if (r.code == code) return &r;
  return nullptr;
}

void ProtocolServer::RequestFault(int32_t code, const std::string& text) {
  const Request* r = FindRequest(code);
  std::string name = r == nullptr ? "" : std::string(" (") + r->name + ")";
  // A text that begins with a colon follows the name directly; another gets a space, as in
  // "request N (HostWaveData) with 2 arguments instead of 1".
  session_.Fault("request " + std::to_string(code) + name + (text.rfind(':', 0) == 0 ? "" : " ") +
                 text);
}

// The descriptions of the operations ship beside the module: JSON-64.zep, JSON-64.help.
std::string ReadHelpFile(const std::string& modulePath) {
  size_t dot = modulePath.find_last_of('.');
  size_t slash = modulePath.find_last_of("/\\");
  // A dot before the last slash belongs to a directory: in "lib.d/module" the dot is at 3 and the
  // slash at 5, so the whole path is kept as the base.
  std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                         ? modulePath
                         : modulePath.substr(0, dot);
  try {
    return ReadWholeFile(base + ".help");
  } catch (const FileFailure&) {
    return "";  // help then shows the syntax alone
  }
}

ProtocolServer::ProtocolServer(Session& session) : session_(session) {
  const uint16_t layoutWord =
      session_.settings.waveLayout == WaveLayout::kFast ? kFastLayoutWord : kOtherLayoutWord;
  session_.WithWaves([layoutWord](WaveStore& waves) { waves.layoutWord = layoutWord; });
  PutCallback(&ProtocolServer::CallbackEntry);
  gServer = this;
}

ProtocolServer::~ProtocolServer() {
  // Cleared before the library closes, so that a request sent by the module's static destructors
  // finds no server instead of one half destroyed.
  gServer = nullptr;
  // The module's documents die with the library; its static destructors run now.
  if (library_ != nullptr) platform::CloseLibrary(library_);
}

void ProtocolServer::PutCallback(void (*entry)(void*)) {
  std::memcpy(record_ + kRecordCallbackOffset, &entry, sizeof entry);
}

bool ProtocolServer::LoadModule(const std::string& path) {
  // Set before anything can fail, so EnsureLoaded does not try again after a failed load.
  loadAttempted_ = true;
  library_ = platform::OpenLibrary(path, loadError);
  if (library_ == nullptr) return false;
  void* symbol = platform::LibrarySymbol(library_, "ZEPMain");
  if (symbol == nullptr) {
    loadError = "no ZEPMain in " + path;
    return false;
  }
  ZepMainFunction zepMain;
  // Copies the address because C++ does not guarantee a cast from an object pointer to a function
  // pointer.
  std::memcpy(&zepMain, &symbol, sizeof zepMain);
  moduleErrorTexts_ = platform::ModuleErrorTexts(library_, path);
  helpFile = ReadHelpFile(path);
  AttachModule(zepMain);
  return true;
}

void ProtocolServer::AttachModule(ZepMainFunction zepMain) {
  loadAttempted_ = true;
  // The module may send requests from inside this call, so the callback and gServer must already
  // be in place.
  zepReturn = zepMain(recordHandle_);
  resultWord = ReadAt<int64_t>(record_, kRecordResultOffset);
  // Means that ZEPMain has run, not that it succeeded; resultWord and zepReturn tell that.
  loaded = true;
  if (resultWord != 0) {
    std::string text = ErrorText(static_cast<int32_t>(resultWord));
    session_.AddLine("  ** ZEPMain: error " + std::to_string(resultWord) +
                     (text.empty() ? "" : ": " + text));
  }
  // Only being zero or not has to agree: a return of 1 with word 10001 passes, a return of 0 with
  // word 10001 is a fault.
  if ((resultWord == 0) != (zepReturn == 0))
    session_.Fault("ZEPMain returned " + std::to_string(zepReturn) + " with result word " +
                   std::to_string(resultWord));
}

bool ProtocolServer::EnsureLoaded() {
  if (loaded) return true;
  if (loadAttempted_) return false;
  if (modulePath.empty()) {
    loadAttempted_ = true;
    loadError = "no module to load";
    return false;
  }
  return LoadModule(modulePath);
}

std::optional<int64_t> ProtocolServer::SendMessage(int16_t code) {
  // Preset into the result word, so that a module that does not answer shows.
  constexpr int64_t kUnansweredMessage = -12345;
  void (*entry)() = nullptr;
  std::memcpy(&entry, record_ + kRecordMessageEntryOffset, sizeof entry);
  // The record starts zeroed, so the entry stays null until something is stored there.
  if (entry == nullptr) return std::nullopt;
  WriteAt<int16_t>(record_, kRecordMessageCodeOffset, code);
  // Legacy requests sent while the message is handled use this same word and the code field too,
  // so the module has to read the code before them and write its answer after them.
  WriteAt<int64_t>(record_, kRecordResultOffset, kUnansweredMessage);
  entry();
  return ReadAt<int64_t>(record_, kRecordResultOffset);
}

void ProtocolServer::CallbackEntry(void* arg) {
  const HostCodeScope hostCode;
  ProtocolServer* self = gServer.load();
  if (self == nullptr) return;
  if (arg == self->recordHandle_) {
    self->LegacyRequest();
  } else {
    self->BlockRequest(static_cast<unsigned char*>(arg));
  }
}

// Legacy mode: everything travels in the host record.
void ProtocolServer::LegacyRequest() {
  unsigned char* r = record_;
  int32_t code = ReadAt<int16_t>(r, kRecordMessageCodeOffset);
  int32_t count = ReadAt<int16_t>(r, kRecordArgumentCountOffset);
  uint64_t args[kMaxRequestArguments] = {};
  // A count of 0 passes here but not Dispatch, since the table has no request without arguments.
  if (count < 0 || count > kMaxRequestArguments) {
    session_.Fault("legacy request " + std::to_string(code) + " with argument count " +
                   std::to_string(count));
    WriteAt<int64_t>(r, kRecordResultOffset, kBadArguments);
    return;
  }
  for (int i = 0; i < count; ++i)
    args[i] = ReadAt<uint64_t>(r, kRecordArgumentsOffset + int64_t{8} * i);
  // The arguments were copied first, so a handler that causes the record to be reused does not
  // change them.
  WriteAt<int64_t>(r, kRecordResultOffset, Dispatch(code, args, count));
}

// Record mode: each request in a call block of its own.
void ProtocolServer::BlockRequest(unsigned char* block) {
  int32_t version = ReadAt<int32_t>(block, kBlockVersionOffset);
  if (version != kCallBlockVersion) {
    session_.Fault("call block of version " + std::to_string(version));
    // Leaves the block unwritten, unlike the refusals below, which store kBadArguments.
    return;
  }
  int32_t code = ReadAt<int32_t>(block, kBlockCodeOffset);
  int32_t count = ReadAt<int32_t>(block, kBlockArgumentCountOffset);
  std::string request = "call block for request " + std::to_string(code);
  if (!recordMode) {
    session_.Fault(request + " although record mode is off");
    WriteAt<int64_t>(block, kBlockResultOffset, kBadArguments);
    return;
  }
  // This fault and the one for reserved bytes are only reported; the request is still served.
  if (ReadAt<void**>(block, kBlockRecordOffset) != recordHandle_)
    session_.Fault(request + " names another host record");
  for (int64_t i = kBlockReservedBegin; i < kBlockResultOffset; ++i) {
    if (block[i] != 0) {
      session_.Fault(request + " with nonzero reserved bytes");
      break;
    }
  }
  if (count < 1 || count > kMaxRequestArguments) {
    session_.Fault(request + " with argument count " + std::to_string(count));
    WriteAt<int64_t>(block, kBlockResultOffset, kBadArguments);
    return;
  }
  const unsigned char* argArray = ReadAt<const unsigned char*>(block, kBlockArgumentsOffset);
  uint64_t args[kMaxRequestArguments] = {};
  for (int i = 0; i < count; ++i) args[i] = ReadAt<uint64_t>(argArray, int64_t{8} * i);
  WriteAt<int64_t>(block, kBlockResultOffset, Dispatch(code, args, count));
}

namespace {
// The stripe of request counts the calling thread adds to.
size_t ThreadCountStripe() {
  static std::atomic<size_t> handed{0};
  // A thread draws its number at its first request and keeps it. With 16 stripes, number 16 shares
  // stripe 0 with number 0, and the atomic add keeps their sum right.
  thread_local const size_t stripe = handed++;
  return stripe;
}
}  // namespace

void ProtocolServer::CountRequest(int32_t code) {
  if (code >= 0 && code < kCountedCodes) {
    auto& stripe = (*requestCountStripes_)[ThreadCountStripe() % kCountStripes];
    // Relaxed order is enough, as no other data is published through the counter.
    stripe.counts[static_cast<size_t>(code)].fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const std::lock_guard lock(countsMutex_);
  ++requestCounts_[code];
}

bool ProtocolServer::ConsumeRequestFault(int32_t code) {
  if (armedRequestFaults_.load() == 0) return false;
  const std::lock_guard lock(countsMutex_);
  auto it = failRequests_.find(code);
  // Counts down to the request to refuse: armed with 3, the entry goes to 2, then 1, and the third
  // request brings it to 0, is refused and removes the entry, so the fourth is served.
  if (it == failRequests_.end() || --it->second != 0) return false;
  failRequests_.erase(it);
  armedRequestFaults_ = failRequests_.size();
  return true;
}

int64_t ProtocolServer::Dispatch(int32_t code, const uint64_t* a, int32_t count) {
  // Comes first, so refused, unknown and malformed requests are counted too.
  CountRequest(code);
  if (ConsumeRequestFault(code)) return kRefused;
  const Request* request = FindRequest(code);
  if (request == nullptr) {
    session_.Fault("unknown request " + std::to_string(code));
    return kBadArguments;
  }
  if (count != request->arguments) {
    RequestFault(code, "with " + std::to_string(count) + " arguments instead of " +
                           std::to_string(request->arguments));
    return kBadArguments;
  }
  return request->handler(*this, code, a);
}

int64_t ProtocolServer::RequestCount(int32_t code) const {
  if (code >= 0 && code < kCountedCodes) {
    int64_t n = 0;
    // The stripes are read one after another, so while other threads send requests the sum is not
    // a snapshot of one moment.
    for (const auto& stripe : *requestCountStripes_) n += stripe.counts[static_cast<size_t>(code)];
    return n;
  }
  const std::lock_guard lock(countsMutex_);
  auto it = requestCounts_.find(code);
  return it == requestCounts_.end() ? 0 : it->second;
}

std::map<int32_t, int64_t> ProtocolServer::RequestCounts() const {
  std::map<int32_t, int64_t> counts;
  {
    const std::lock_guard lock(countsMutex_);
    counts = requestCounts_;
  }
  for (int32_t code = 0; code < kCountedCodes; ++code) {
    const int64_t n = RequestCount(code);
    // Cannot overwrite an entry copied above, because the map holds only codes outside this range.
    // Codes never requested are left out.
    if (n != 0) counts[code] = n;
  }
  return counts;
}

void ProtocolServer::ResetRequestCounts() {
  const std::lock_guard lock(countsMutex_);
  requestCounts_.clear();
  for (auto& stripe : *requestCountStripes_)
    for (auto& n : stripe.counts) n = 0;
}

void ProtocolServer::FailRequest(int32_t code, int n) {
  const std::lock_guard lock(countsMutex_);
  // Zero or less disarms the code; a positive n replaces whatever countdown was left.
  if (n <= 0) {
    failRequests_.erase(code);
  } else {
    failRequests_[code] = n;
  }
  armedRequestFaults_ = failRequests_.size();
}

void ProtocolServer::CancelRequestFaults() {
  const std::lock_guard lock(countsMutex_);
  failRequests_.clear();
  armedRequestFaults_ = 0;
}

std::string ProtocolServer::ErrorText(int32_t code) const {
  constexpr int32_t kFirstModuleCode = 10001;
  // Code 10001 takes text 0 and 10003 text 2; a code past the end of the list falls through to the
  // host's own texts.
  if (code >= kFirstModuleCode && code - kFirstModuleCode < std::ssize(moduleErrorTexts_))
    return moduleErrorTexts_[static_cast<size_t>(code - kFirstModuleCode)];
  return HostErrorText(code);
}

}  // namespace zephost
