// The built-ins that print values, make variables and drive the session and the module.
#include <cstring>
#include <thread>

#include "handles.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

// The line is added only after every item has been evaluated, so an item that throws leaves
// nothing printed.
int32_t Interpreter::Print(const std::string& args) {
  std::string out;
  bool first = true;
  for (const auto& item : SplitTopLevel(args, ',')) {
    Value v = Evaluate(item, session.Lookup());
    if (!first) out += "  ";
    first = false;
    out += v.isString ? EscapeBytes(v.text) : FormatNumber(v.number);
  }
  session.AddLine(out);
  return 0;
}

// A bare name is set to 0 or the empty text even if the variable exists, unlike
// Session::MakeVariableOfKind, which leaves one of the right kind alone.
static int32_t MakeVariable(Interpreter& host, const std::string& args, bool isString) {
  std::string name, after;
  SplitWord(args, name, after);
  if (name.empty()) throw SyntaxFailure("variable name expected");
  after = Trim(after);
  Value v = isString ? Value::Text("") : Value::Number(0);
  if (!after.empty()) {
    if (after[0] != '=') throw SyntaxFailure("'=' expected");
    // Evaluated and checked for its kind before SetVariable, so the expression sees the variable's
    // old value and a wrong kind leaves it unchanged.
    v = Evaluate(after.substr(1), host.session.Lookup());
    if (v.isString != isString)
      throw SyntaxFailure(isString ? "string expected" : "number expected");
  }
  host.session.SetVariable(name, v);
  return 0;
}

int32_t Interpreter::MakeNumber(const std::string& args) {
  return MakeVariable(*this, args, false);
}
int32_t Interpreter::MakeString(const std::string& args) { return MakeVariable(*this, args, true); }

int32_t Interpreter::Load(const std::string&) {
  if (!server.EnsureLoaded()) {
    session.AddLine("  ** cannot load the module: " + server.loadError);
    return kSyntaxErrorResult;
  }
  // A module that loads but leaves a nonzero result word makes the command return that word, cut
  // to 32 bits.
  return server.resultWord == 0 ? 0 : static_cast<int32_t>(server.resultWord);
}

int32_t Interpreter::Quit(const std::string& args) {
  if (!args.empty()) throw SyntaxFailure("quit takes nothing");
  quitRequested = true;
  return 0;
}

int32_t Interpreter::InProcedure(const std::string& args) {
  static const std::array<int32_t, 2> kInProcedure = {1, 1};
  // Kept so that an inproc nested in another puts the outer one's trailer back when it returns,
  // not null.
  const auto* outer = TrailerOverride();
  TrailerOverride() = &kInProcedure;
  int32_t r = Execute(args);
  TrailerOverride() = outer;
  return r;
}

int32_t Interpreter::OnThread(const std::string& args) {
  int32_t r = 0;
  // ZEPMain must run on the host's main thread, never on the worker.
  std::string inner, innerRest;
  SplitWord(args, inner, innerRest);
  // inproc counts as needing the module whatever command follows it. A failed load is not reported
  // at this point.
  if (!inner.empty() && (NeedsModule(args) || EqualsNoCase(inner, "inproc"))) server.EnsureLoaded();
  int64_t tag = CurrentCommandTag();
  // ShareSessionVariables has to come before Execute: OwnVariables decides once per thread and
  // session which table to use, and remembers it.
  std::thread worker([&]() {
    CurrentCommandTag() = tag;
    // The command's outputs are the session's, as on the main thread.
    ShareSessionVariables();
    r = Execute(args);
  });
  // The worker holds references to r, args and tag, so it must end before this function returns.
  worker.join();
  return r;
}

// Host message to the module: the code goes into the record, the module answers in the
// result word.
int32_t Interpreter::Message(const std::string& args) {
  if (!server.EnsureLoaded()) throw SyntaxFailure("no module loaded");
  auto code = static_cast<int16_t>(WholeNumber(args, session.Lookup(), "message code"));
  // An empty optional means there is no message entry; an answer of 0 is a value like any other
  // and is printed.
  std::optional<int64_t> answer = server.SendMessage(code);
  if (!answer) throw SyntaxFailure("the module gave no message entry");
  session.AddLine("message " + std::to_string(code) + " answered " + std::to_string(*answer));
  return 0;
}

int32_t Interpreter::Ticks(const std::string& args) {
  // The count is a stored number, not a running clock: CurrentTicks gives this value until
  // SetTicks is called again.
  SetTicks(static_cast<uint32_t>(WholeNumber(args, session.Lookup(), "tick count")));
  return 0;
}

int32_t Interpreter::FailCommand(const std::string& args) {
  auto w = Words(args);
  // "off" ends both kinds of fault at once, the requests' through the server and the allocations'
  // with a count of 0.
  if (w.size() == 1 && EqualsNoCase(w[0], "off")) {
    server.CancelRequestFaults();
    Handles().FailAllocation(0);
  } else if (w.size() == 3 && EqualsNoCase(w[0], "request")) {
    server.FailRequest(static_cast<int32_t>(WholeNumber(w[1], session.Lookup(), "request code")),
                       static_cast<int>(WholeNumber(w[2], session.Lookup(), "count")));
  } else if (w.size() == 2 && EqualsNoCase(w[0], "handle")) {
    Handles().FailAllocation(static_cast<int>(WholeNumber(w[1], session.Lookup(), "count")));
  } else {
    throw SyntaxFailure("fail request CODE N | fail handle N | fail off");
  }
  return 0;
}

int32_t Interpreter::Counts(const std::string& args) {
  // A reset returns before the listing, so it prints nothing.
  if (EqualsNoCase(args, "reset")) {
    server.ResetRequestCounts();
    return 0;
  }
  if (!args.empty()) throw SyntaxFailure("counts or counts reset");
  for (const auto& [code, n] : server.RequestCounts())
    session.AddLine(std::to_string(code) + ": " + std::to_string(n));
  return 0;
}

int32_t Interpreter::ShowHandles(const std::string&) {
  session.AddLine("handles " + std::to_string(Handles().LiveHandles()) + " pointers " +
                  std::to_string(Handles().LivePointers()));
  return 0;
}

// Does not load the module itself; with nothing registered it prints nothing and still returns 0.
int32_t Interpreter::ShowOperations(const std::string&) {
  for (const auto& op : session.Operations())
    session.AddLine(op.parsed.name + " " + std::to_string(op.recordSize) + " " +
                    std::to_string(op.options));
  return 0;
}

int32_t Interpreter::ShowLayout(const std::string& args) {
  // The result is not looked at: if a failed load registered nothing, the lookup finds nothing and
  // the user gets the "no operation" message.
  server.EnsureLoaded();
  const RegisteredOperation* op = session.FindOperation(args);
  if (op == nullptr) throw SyntaxFailure("no operation \"" + args + "\"");
  session.AddLines(op->parsed.LayoutText());
  return 0;
}

}  // namespace zephost
