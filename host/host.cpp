// The public face of the stand-in host: one object over the two rooms and their shared state.
#include <cstring>
#include <stdexcept>

#include "handles.h"
#include "host_impl.h"
#include "request_codes.h"
#include "text_util.h"
#include "wave_text.h"

namespace zephost {

namespace {
// Set once a Host is fully built and cleared as the last step of its destruction, so a non-null
// value also means the process-wide handle table and call counters are in use.
std::atomic<Host*> gCurrentHost{nullptr};
}  // namespace

Host::Host(HostSettings settings) {
  // Checked before any shared state is touched: a refused second Host leaves the first one's
  // ticks, counters and fault sink alone, and since a throwing constructor runs no destructor, the
  // first one's handles are not cleared either.
  if (gCurrentHost.load() != nullptr) throw std::logic_error("zephost: only one Host at a time");
  impl_ = std::make_unique<HostImpl>(std::move(settings));
  gCurrentHost = this;
  SetCurrentSession(&impl_->session);
  SetTicks(0);
  ResetCallCounters();
  Session* session = &impl_->session;
  // The sink holds a bare pointer to the session inside impl_, so it must be removed before impl_
  // goes.
  Handles().SetFaultSink([session](const std::string& text) { session->Fault(text); });
}

Host::~Host() {
  // The order matters. The sink goes first because it points into the session; the handle table is
  // cleared only after impl_, so that whatever is torn down with it can still find its handles;
  // gCurrentHost is released last, or a new Host could start and have its own handles freed by
  // Clear.
  Handles().SetFaultSink(nullptr);
  Handles().FailAllocation(0);
  SetCurrentSession(nullptr);
  impl_.reset();
  Handles().Clear();
  gCurrentHost = nullptr;
}

Host* Host::Current() { return gCurrentHost.load(); }
HostSettings& Host::Settings() { return impl_->session.settings; }
bool Host::LoadModule(const std::string& path) {
  impl_->server.modulePath = path;
  return impl_->server.LoadModule(path);
}
const std::string& Host::LoadError() const { return impl_->server.loadError; }
void Host::AttachModule(ZepMainFunction zepMain) { impl_->server.AttachModule(zepMain); }
bool Host::Loaded() const { return impl_->server.loaded; }
int64_t Host::ZepMainResultWord() const { return impl_->server.resultWord; }
int32_t Host::ZepMainReturn() const { return impl_->server.zepReturn; }
bool Host::RecordMode() const { return impl_->server.recordMode; }
void Host::SetModulePath(const std::string& path) { impl_->server.modulePath = path; }
void Host::SetShowComments(bool show) { impl_->interpreter.showComments = show; }
bool Host::QuitRequested() const { return impl_->interpreter.quitRequested; }
std::vector<std::string> Host::Completions(const std::string& line) {
  return impl_->interpreter.Completions(line);
}
int32_t Host::Run(const std::string& line) { return impl_->interpreter.Run(line); }
bool Host::RunScript(const std::string& text) {
  bool ok = true;
  size_t start = 0;
  // With `<=`, a text ending in a newline also runs a final empty line: for "a\n" (size 2) the
  // second pass starts at 2 and runs "". For "a\nb" (size 3) start becomes 4 after "b" and the
  // loop ends.
  while (start <= text.size() && !impl_->interpreter.quitRequested) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A line can return 0 and still record a failure, so the state before and after it is
    // compared. If a failure was already recorded, only the return value can mark this line as
    // failed.
    bool failedBefore = AnyFailure();
    int32_t r = Run(line);
    bool failed = r != 0 || (!failedBefore && AnyFailure());
    if (failed) ok = false;
    // Without stopOnError the remaining lines still run, but the result stays false.
    if (failed && impl_->session.settings.stopOnError) break;
  }
  return ok;
}

int32_t Host::RunOnSecondThread(const std::string& line) {
  return impl_->interpreter.Run("thread " + line);
}
bool Host::AnyFailure() const { return impl_->session.AnyFailure(); }
bool Host::ProtocolFaults() const { return impl_->session.ProtocolFault(); }
std::string Host::History() const { return impl_->session.History(); }
void Host::ClearHistory() { impl_->session.ClearHistory(); }
std::vector<Notice> Host::Notices() const { return impl_->session.Notices(); }
std::vector<MessageBoxCall> Host::MessageBoxes() const { return impl_->session.MessageBoxes(); }
// Counts the whole process-wide table, including hostOwn handles: that flag skips fault injection,
// not the accounting.
size_t Host::LiveHandles() const { return Handles().LiveHandles(); }
size_t Host::LivePointers() const { return Handles().LivePointers(); }
int64_t Host::RequestCount(int32_t code) const { return impl_->server.RequestCount(code); }
std::map<int32_t, int64_t> Host::RequestCounts() const { return impl_->server.RequestCounts(); }
void Host::ResetRequestCounts() { impl_->server.ResetRequestCounts(); }
int64_t Host::ExportCallCount(const std::string& name) const { return ExportCalls(name); }
// The slot indexes a 12-entry array unchecked, so it must be 0 to 11.
int64_t Host::TableCallCount(int slot) const { return TableCalls(slot); }

std::optional<double> Host::GetNumber(const std::string& name) const {
  auto v = impl_->session.LookupVariable(name);
  // No conversion is made: a string variable gives nullopt, just as an unknown name does.
  if (!v || v->isString) return std::nullopt;
  return v->number;
}
std::optional<std::string> Host::GetString(const std::string& name) const {
  auto v = impl_->session.LookupVariable(name);
  if (!v || !v->isString) return std::nullopt;
  return v->text;
}
void Host::SetNumber(const std::string& name, double value) {
  impl_->session.SetVariable(name, Value::Number(value));
}
void Host::SetString(const std::string& name, const std::string& value) {
  impl_->session.SetVariable(name, Value::Text(value));
}
void Host::SetTickCount(uint32_t ticks) { SetTicks(ticks); }
void Host::FailRequest(int32_t code, int n) { impl_->server.FailRequest(code, n); }
// With n = 3 the next two allocations succeed, the third fails, and the countdown then rests at 0.
// Resizes and NewPtr blocks count too; hostOwn requests do not.
void Host::FailHandleAllocation(int n) { Handles().FailAllocation(n); }
// Request faults and allocation faults are armed separately, so both have to be cleared.
void Host::CancelFaults() {
  impl_->server.CancelRequestFaults();
  Handles().FailAllocation(0);
}
const std::vector<RegisteredOperation>& Host::Operations() const {
  return impl_->session.Operations();
}
Wave* Host::FindWave(const std::string& path) const {
  return impl_->session.WithWaves([&](WaveStore& waves) { return waves.Find(path); });
}
std::vector<Wave*> Host::Waves() const {
  return impl_->session.WithWaves([](WaveStore& waves) { return waves.All(); });
}
std::string Host::WaveText(const std::string& path) const {
  return impl_->session.WithWaves([&](WaveStore& waves) {
    Wave* w = waves.Find(path);
    // The text is built inside the callback, so no Wave pointer leaves it, unlike in FindWave; an
    // unknown path gives an empty text.
    return w ? DescribeWave(*w) : std::string();
  });
}
void** Host::RecordHandle() const { return impl_->server.RecordHandle(); }
void Host::InterposeCallback(void (*entry)(void*)) { impl_->server.PutCallback(entry); }
void Host::CallbackEntry(void* arg) { ProtocolServer::CallbackEntry(arg); }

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
      // An empty text tells the caller that the code has no wording here.
      return {};
  }
}

}  // namespace zephost
