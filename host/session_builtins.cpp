// The built-ins that print values, make variables and drive the session and the module.
#include <cstring>
#include <thread>

#include "host_impl.h"
#include "host_record.h"
#include "text_util.h"

namespace zephost {

namespace {

// Preset into the result word, so that a module that does not answer shows.
constexpr int64_t kUnansweredMessage = -12345;

}  // namespace

int32_t HostImpl::Print(const std::string& args) {
  std::string out;
  bool first = true;
  for (const auto& item : SplitTopLevel(args, ',')) {
    Value v = Evaluate(item, Lookup());
    if (!first) out += "  ";
    first = false;
    out += v.isString ? EscapeBytes(v.text) : FormatNumber(v.number);
  }
  AddLine(out);
  return 0;
}

static int32_t MakeVariable(HostImpl& host, const std::string& args, bool isString) {
  std::string name, after;
  SplitWord(args, name, after);
  if (name.empty()) throw SyntaxFailure("variable name expected");
  after = Trim(after);
  Value v = isString ? Value::Text("") : Value::Number(0);
  if (!after.empty()) {
    if (after[0] != '=') throw SyntaxFailure("'=' expected");
    v = Evaluate(after.substr(1), host.Lookup());
    if (v.isString != isString)
      throw SyntaxFailure(isString ? "string expected" : "number expected");
  }
  host.SetVariable(name, v);
  return 0;
}

int32_t HostImpl::MakeNumber(const std::string& args) { return MakeVariable(*this, args, false); }
int32_t HostImpl::MakeString(const std::string& args) { return MakeVariable(*this, args, true); }

int32_t HostImpl::Load(const std::string&) {
  if (!EnsureLoaded()) {
    AddLine("  ** cannot load the module: " + loadError);
    return kSyntaxErrorResult;
  }
  return resultWord == 0 ? 0 : static_cast<int32_t>(resultWord);
}

int32_t HostImpl::Quit(const std::string& args) {
  if (!args.empty()) throw SyntaxFailure("quit takes nothing");
  quitRequested = true;
  return 0;
}

int32_t HostImpl::InProcedure(const std::string& args) {
  static const std::array<int32_t, 2> kInProcedure = {1, 1};
  const auto* outer = TrailerOverride();
  TrailerOverride() = &kInProcedure;
  int32_t r = Execute(args);
  TrailerOverride() = outer;
  return r;
}

int32_t HostImpl::OnThread(const std::string& args) {
  int32_t r = 0;
  // ZEPMain must run on the host's main thread, never on the worker.
  std::string inner, innerRest;
  SplitWord(args, inner, innerRest);
  if (!inner.empty() && (NeedsModule(args) || EqualsNoCase(inner, "inproc"))) EnsureLoaded();
  int64_t tag = CurrentCommandTag();
  std::thread worker([&]() {
    CurrentCommandTag() = tag;
    r = Execute(args);
  });
  worker.join();
  return r;
}

// Host message to the module: the code goes into the record, the module answers in the
// result word.
int32_t HostImpl::Message(const std::string& args) {
  if (!EnsureLoaded()) throw SyntaxFailure("no module loaded");
  auto code = static_cast<int16_t>(WholeNumber(args, Lookup(), "message code"));
  void (*entry)() = nullptr;
  std::memcpy(&entry, record + kRecordMessageEntryOffset, sizeof entry);
  if (entry == nullptr) throw SyntaxFailure("the module gave no message entry");
  std::memcpy(record + kRecordMessageCodeOffset, &code, sizeof code);
  int64_t poison = kUnansweredMessage;
  std::memcpy(record + kRecordResultOffset, &poison, sizeof poison);
  entry();
  int64_t answer;
  std::memcpy(&answer, record + kRecordResultOffset, sizeof answer);
  AddLine("message " + std::to_string(code) + " answered " + std::to_string(answer));
  return 0;
}

int32_t HostImpl::Ticks(const std::string& args) {
  SetTicks(static_cast<uint32_t>(WholeNumber(args, Lookup(), "tick count")));
  return 0;
}

int32_t HostImpl::FailCommand(const std::string& args) {
  auto w = Words(args);
  if (w.size() == 1 && EqualsNoCase(w[0], "off")) {
    owner.CancelFaults();
  } else if (w.size() == 3 && EqualsNoCase(w[0], "request")) {
    owner.FailRequest(static_cast<int32_t>(WholeNumber(w[1], Lookup(), "request code")),
                      static_cast<int>(WholeNumber(w[2], Lookup(), "count")));
  } else if (w.size() == 2 && EqualsNoCase(w[0], "handle")) {
    owner.FailHandleAllocation(static_cast<int>(WholeNumber(w[1], Lookup(), "count")));
  } else {
    throw SyntaxFailure("fail request CODE N | fail handle N | fail off");
  }
  return 0;
}

int32_t HostImpl::Counts(const std::string& args) {
  if (EqualsNoCase(args, "reset")) {
    owner.ResetRequestCounts();
    return 0;
  }
  if (!args.empty()) throw SyntaxFailure("counts or counts reset");
  for (const auto& [code, n] : owner.RequestCounts())
    AddLine(std::to_string(code) + ": " + std::to_string(n));
  return 0;
}

int32_t HostImpl::ShowHandles(const std::string&) {
  AddLine("handles " + std::to_string(Handles().LiveHandles()) + " pointers " +
          std::to_string(Handles().LivePointers()));
  return 0;
}

int32_t HostImpl::ShowOperations(const std::string&) {
  for (const auto& op : operations)
    AddLine(op.parsed.name + " " + std::to_string(op.recordSize) + " " +
            std::to_string(op.options));
  return 0;
}

int32_t HostImpl::ShowLayout(const std::string& args) {
  EnsureLoaded();
  const RegisteredOperation* op = FindOperation(args);
  if (op == nullptr) throw SyntaxFailure("no operation \"" + args + "\"");
  AddLines(op->parsed.LayoutText());
  return 0;
}

}  // namespace zephost
