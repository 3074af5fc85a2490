#include "session.h"

#include <chrono>

#include "text_util.h"

namespace zephost {

namespace {
std::atomic<Session*> gCurrentSession{nullptr};
std::atomic<uint32_t> gTicks{0};
thread_local RunningOperation* tRunning = nullptr;

std::atomic<uint64_t> gSessionsMade{0};
thread_local bool tSharesSessionVariables = false;
// The calling thread's table (null when it uses the session's) and the session that decided
// it, which owns the table. Plain values: a thread-local object with a destructor can crash
// the Windows build as its thread ends.
thread_local uint64_t tOwnTableSession = 0;
thread_local ThreadVariables* tOwnTable = nullptr;

uint64_t Stamp() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Stamped only where a table of another thread may hold the same name: a setting of the
// session's table before any thread has a table of its own is older than all of theirs.
// The text first: a text too large for the memory left leaves the variable as it was.
void Assign(Variable& var, const std::string& name, bool isString, double number,
            std::string_view text, bool stamped) {
  var.text.assign(text);
  if (var.name.empty()) var.name = name;
  var.isString = isString;
  var.number = number;
  var.stamp = stamped ? Stamp() : 0;
}

// Sets the variable, or leaves the table as it was when there is no memory for the value.
void AssignOrLeave(std::map<std::string, Variable>& table, const std::string& name, bool isString,
                   double number, std::string_view text, bool stamped) {
  auto [it, made] = table.try_emplace(ToLower(name));
  try {
    Assign(it->second, name, isString, number, text, stamped);
  } catch (...) {
    if (made) table.erase(it);
    throw;
  }
}

// The latest of what `table` holds under `key` and `best`.
void TakeLater(const std::map<std::string, Variable>& table, const std::string& key,
               const Variable*& best) {
  auto it = table.find(key);
  if (it != table.end() && (best == nullptr || it->second.stamp > best->stamp)) best = &it->second;
}
}  // namespace

RunningOperation*& CurrentRunning() { return tRunning; }
Session* CurrentSession() { return gCurrentSession.load(); }
void SetCurrentSession(Session* session) { gCurrentSession = session; }
uint32_t CurrentTicks() { return gTicks.load(); }
void SetTicks(uint32_t ticks) { gTicks = ticks; }

Session::Session(HostSettings s)
    : settings(std::move(s)), serial_(++gSessionsMade), ownThread_(std::this_thread::get_id()) {}

void ShareSessionVariables() { tSharesSessionVariables = true; }

ThreadVariables* Session::OwnVariables() {
  // Decided once per thread and session: every output of an operation asks.
  if (tOwnTableSession == serial_) return tOwnTable;
  ThreadVariables* own = nullptr;
  if (!tSharesSessionVariables && std::this_thread::get_id() != ownThread_) {
    auto table = std::make_unique<ThreadVariables>();
    own = table.get();
    std::lock_guard lock(mutex_);
    threadVariables_.push_back(std::move(table));
  }
  tOwnTable = own;
  tOwnTableSession = serial_;
  return own;
}

void Session::AddLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  history_ += line;
  history_ += '\n';
}

void Session::AddLines(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    AddLine(text.substr(start, end - start));
    start = end + 1;
  }
}

void Session::Fault(const std::string& text) { AddFaultLine("!! host: " + text); }

void Session::AddFaultLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  protocolFault_ = true;
  anyFailure_ = true;
  AddLine(line);
}

void Session::MarkFailure() {
  std::lock_guard lock(mutex_);
  anyFailure_ = true;
}

bool Session::AnyFailure() const {
  std::lock_guard lock(mutex_);
  return anyFailure_;
}

bool Session::ProtocolFault() const {
  std::lock_guard lock(mutex_);
  return protocolFault_;
}

std::string Session::History() const {
  std::lock_guard lock(mutex_);
  return history_;
}

std::vector<Notice> Session::Notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

std::vector<MessageBoxCall> Session::MessageBoxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void Session::ClearHistory() {
  std::lock_guard lock(mutex_);
  history_.clear();
  notices_.clear();
  boxes_.clear();
}

Session::HistoryMark Session::MarkHistory() const {
  std::lock_guard lock(mutex_);
  return {history_.size(), notices_.size()};
}

void Session::RewindHistory(const HistoryMark& mark) {
  std::lock_guard lock(mutex_);
  history_.resize(mark.historySize);
  notices_.resize(mark.notices);
}

void Session::AddNotice(const std::string& text, int64_t flags) {
  std::lock_guard lock(mutex_);
  notices_.push_back({text, flags});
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

void Session::AddMessageBox(const std::string& text, const std::string& caption, uint32_t type) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({text, caption, type});
  AddLine("[MessageBox " + caption + "] " + EscapeBytes(text));
}

std::optional<Value> Session::LookupVariable(const std::string& name) {
  const std::string key = ToLower(name);
  std::lock_guard lock(mutex_);
  const Variable* best = nullptr;
  TakeLater(variables_, key, best);
  // Each table is held only while it is looked at; the value is copied out under its lock.
  std::optional<Value> value;
  const auto copyOut = [&value](const Variable& var) {
    value = var.isString ? Value::Text(var.text) : Value::Number(var.number);
  };
  if (best != nullptr) copyOut(*best);
  for (const auto& table : threadVariables_) {
    std::lock_guard tableLock(table->mutex);
    const Variable* before = best;
    TakeLater(table->variables, key, best);
    if (best != before) copyOut(*best);
  }
  return value;
}

VariableLookup Session::Lookup() {
  return [this](const std::string& name) { return LookupVariable(name); };
}

void Session::SetVariable(const std::string& name, const Value& v) {
  if (v.isString) return SetTextVariable(name, v.text);
  StoreVariable(name, false, v.number, {});
}

void Session::SetTextVariable(const std::string& name, std::string_view text) {
  StoreVariable(name, true, 0, text);
}

void Session::StoreVariable(const std::string& name, bool isString, double number,
                            std::string_view text) {
  if (ThreadVariables* own = OwnVariables()) {
    std::lock_guard lock(own->mutex);
    return AssignOrLeave(own->variables, name, isString, number, text, true);
  }
  std::lock_guard lock(mutex_);
  AssignOrLeave(variables_, name, isString, number, text, !threadVariables_.empty());
}

void Session::MakeVariableOfKind(const std::string& name, bool isString) {
  std::lock_guard lock(mutex_);
  auto it = variables_.find(ToLower(name));
  if (it == variables_.end() || it->second.isString != isString)
    SetVariable(name, isString ? Value::Text("") : Value::Number(0));
}

Session::VariableTable Session::CopyOfVariables() const {
  std::lock_guard lock(mutex_);
  return variables_;
}

void Session::RestoreVariables(VariableTable table) {
  std::lock_guard lock(mutex_);
  variables_ = std::move(table);
}

const std::vector<RegisteredOperation>& Session::Operations() const { return operations_; }

const RegisteredOperation* Session::FindOperation(const std::string& name) const {
  for (const auto& op : operations_)
    if (EqualsNoCase(op.parsed.name, name)) return &op;
  return nullptr;
}

bool Session::RegisterOperation(RegisteredOperation op) {
  std::lock_guard lock(mutex_);
  if (FindOperation(op.parsed.name) != nullptr) return false;
  operations_.push_back(std::move(op));
  return true;
}

}  // namespace zephost
