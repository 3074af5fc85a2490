#include "session.h"

#include "text_util.h"

namespace zephost {

namespace {
std::atomic<Session*> gCurrentSession{nullptr};
std::atomic<uint32_t> gTicks{0};
thread_local RunningOperation* tRunning = nullptr;
}  // namespace

RunningOperation*& CurrentRunning() { return tRunning; }
Session* CurrentSession() { return gCurrentSession.load(); }
void SetCurrentSession(Session* session) { gCurrentSession = session; }
uint32_t CurrentTicks() { return gTicks.load(); }
void SetTicks(uint32_t ticks) { gTicks = ticks; }

void Session::AddLine(const std::string& line) {
  std::lock_guard lock(mutex);
  history += line;
  history += '\n';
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

void Session::Fault(const std::string& text) {
  std::lock_guard lock(mutex);
  protocolFault = true;
  anyFailure = true;
  AddLine("!! host: " + text);
}

void Session::AddNotice(const std::string& text, int64_t flags) {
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

void Session::AddMessageBox(const std::string& text, const std::string& caption, uint32_t type) {
  std::lock_guard lock(mutex);
  boxes.push_back({text, caption, type});
  AddLine("[MessageBox " + caption + "] " + EscapeBytes(text));
}

std::optional<Value> Session::LookupVariable(const std::string& name) {
  std::lock_guard lock(mutex);
  auto it = variables.find(ToLower(name));
  if (it == variables.end()) return std::nullopt;
  return it->second.isString ? Value::Text(it->second.text) : Value::Number(it->second.number);
}

VariableLookup Session::Lookup() {
  return [this](const std::string& name) { return LookupVariable(name); };
}

void Session::SetVariable(const std::string& name, const Value& v) {
  if (v.isString) return SetTextVariable(name, v.text);
  std::lock_guard lock(mutex);
  Variable& var = variables[ToLower(name)];
  if (var.name.empty()) var.name = name;
  var.isString = false;
  var.number = v.number;
  var.text.clear();
}

void Session::SetTextVariable(const std::string& name, std::string_view text) {
  std::lock_guard lock(mutex);
  Variable& var = variables[ToLower(name)];
  if (var.name.empty()) var.name = name;
  var.isString = true;
  var.number = 0;
  var.text.assign(text);
}

const RegisteredOperation* Session::FindOperation(const std::string& name) const {
  for (const auto& op : operations)
    if (EqualsNoCase(op.parsed.name, name)) return &op;
  return nullptr;
}

}  // namespace zephost
