// The command interpreter: runs a line as if typed on the host's command line. Operations are
// known only from the templates the module registered; built-ins from their table.
#include <cmath>
#include <thread>

#include "builtins.h"
#include "host_impl.h"
#include "text_util.h"

namespace zephost {

namespace {

thread_local RunningOperation* tRunning = nullptr;
thread_local const std::array<int32_t, 2>* tTrailerOverride = nullptr;

bool IsAssignment(const std::string& afterWord) {
  std::string t = Trim(afterWord);
  return !t.empty() && t[0] == '=' && (t.size() < 2 || t[1] != '=');
}

}  // namespace

RunningOperation*& CurrentRunning() { return tRunning; }
const std::array<int32_t, 2>*& TrailerOverride() { return tTrailerOverride; }

int64_t WholeNumber(const std::string& text, const VariableLookup& lookup,
                    const std::string& what) {
  double x = EvaluateNumber(text, lookup);
  // Beyond 2^62 a double no longer converts safely into the counters and sizes it sets.
  if (!std::isfinite(x) || std::fabs(x) > 4.6e18)
    throw SyntaxFailure(what + " out of range: " + Trim(text));
  return static_cast<int64_t>(x);
}

bool NeedsModule(const std::string& line) {
  std::string word, rest;
  SplitWord(Trim(line), word, rest);
  if (word.empty() || IsAssignment(rest)) return false;
  if (const Builtin* b = FindBuiltin(word)) return b->needsModule;
  return true;
}

void HostImpl::SyntaxError(const std::string& text) { AddLine("  ** syntax: " + text); }

void HostImpl::ErrorLine(int32_t code) {
  std::string text = ErrorText(code);
  AddLine("  ** error " + std::to_string(code) + (text.empty() ? "" : ": " + text));
}

void HostImpl::AddLines(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    AddLine(text.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<Value> HostImpl::LookupVariable(const std::string& name) {
  std::lock_guard lock(mutex);
  auto it = variables.find(ToLower(name));
  if (it == variables.end()) return std::nullopt;
  return it->second.isString ? Value::Text(it->second.text) : Value::Number(it->second.number);
}

VariableLookup HostImpl::Lookup() {
  return [this](const std::string& name) { return LookupVariable(name); };
}

void HostImpl::SetVariable(const std::string& name, const Value& v) {
  if (v.isString) return SetTextVariable(name, v.text);
  std::lock_guard lock(mutex);
  Variable& var = variables[ToLower(name)];
  if (var.name.empty()) var.name = name;
  var.isString = false;
  var.number = v.number;
  var.text.clear();
}

void HostImpl::SetTextVariable(const std::string& name, std::string_view text) {
  std::lock_guard lock(mutex);
  Variable& var = variables[ToLower(name)];
  if (var.name.empty()) var.name = name;
  var.isString = true;
  var.number = 0;
  var.text.assign(text);
}

const RegisteredOperation* HostImpl::FindOperation(const std::string& name) const {
  for (const auto& op : operations)
    if (EqualsNoCase(op.parsed.name, name)) return &op;
  return nullptr;
}

int32_t HostImpl::Run(const std::string& line) {
  std::string text = Trim(line);
  if (quitRequested) return 0;
  if (text.empty()) return 0;
  if (text[0] == '#') {
    if (showComments) AddLine(text);
    return 0;
  }
  // The module comes in before the echo of the first line that needs it, so that its credit
  // notice precedes that line.
  if (NeedsModule(text)) EnsureLoaded();

  static std::atomic<int64_t> lastTag{0};
  int64_t tag = ++lastTag;
  int64_t outerTag = CurrentCommandTag();
  CurrentCommandTag() = tag;
  AddLine("\xE2\x80\xA2 " + text);
  int32_t result = Execute(text);
  CurrentCommandTag() = outerTag;
  size_t handlesLeft = Handles().LiveHandlesTagged(tag);
  size_t pointersLeft = Handles().LivePointersTagged(tag);
  std::lock_guard lock(mutex);
  if (handlesLeft > 0 || pointersLeft > 0) {
    AddLine("  ** leak: " + std::to_string(handlesLeft) + " handle(s), " +
            std::to_string(pointersLeft) + " pointer(s) left alive");
    protocolFault = true;
    anyFailure = true;
    if (result == 0) result = kSyntaxErrorResult;
  }
  if (result != 0) anyFailure = true;
  return result;
}

int32_t HostImpl::Execute(const std::string& line) {
  std::string text = Trim(line);
  std::string word, rest;
  SplitWord(text, word, rest);
  try {
    if (word.empty()) throw SyntaxFailure("command expected");
    if (const Builtin* b = FindBuiltin(word)) return (this->*(b->handler))(Trim(rest));
    if (IsAssignment(rest)) {
      auto existing = LookupVariable(word);
      if (!existing) throw SyntaxFailure("unknown variable \"" + word + "\"");
      Value v = Evaluate(Trim(rest).substr(1), Lookup());
      if (v.isString != existing->isString)
        throw SyntaxFailure("\"" + word + "\" is a " + (existing->isString ? "string" : "number"));
      SetVariable(word, v);
      return 0;
    }
    if (!EnsureLoaded()) throw SyntaxFailure("unknown command \"" + word + "\" (no module loaded)");
    if (const RegisteredOperation* op = FindOperation(word)) return RunOperation(*op, rest);
    std::string near = NearestName(word);
    throw SyntaxFailure("unknown command \"" + word + "\"" +
                        (near.empty() ? "" : "; did you mean " + near + "?"));
  } catch (const SyntaxFailure& e) {
    SyntaxError(e.what());
  } catch (const ExpressionError& e) {
    SyntaxError(e.what());
  } catch (const FileFailure& e) {
    AddLine(std::string("  ** file: ") + e.what());
  } catch (const std::exception& e) {
    // Whatever a line holds, the session and its history go on.
    SyntaxError(std::string("cannot run the line: ") + e.what());
  }
  return kSyntaxErrorResult;
}

bool Host::RunScript(const std::string& text) {
  bool ok = true;
  size_t start = 0;
  while (start <= text.size() && !impl_->quitRequested) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    bool failedBefore = AnyFailure();
    int32_t r = Run(line);
    bool failed = r != 0 || (!failedBefore && AnyFailure());
    if (failed) ok = false;
    if (failed && impl_->settings.stopOnError) break;
  }
  return ok;
}

}  // namespace zephost
