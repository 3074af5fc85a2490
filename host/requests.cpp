// The host's answers to the module's requests, apart from the wave requests.
#include <cmath>
#include <cstring>

#include "handles.h"
#include "protocol_server.h"
#include "request_codes.h"
#include "text_util.h"

namespace zephost {

namespace {

const char* Text(uint64_t slot) {
  return reinterpret_cast<const char*>(slot);  // NOLINT(performance-no-int-to-ptr)
}
// Request arguments are 8-byte slots; pointers travel in them as integers.
template <typename T>
T* Address(uint64_t slot) {
  return reinterpret_cast<T*>(slot);  // NOLINT(performance-no-int-to-ptr)
}
// Keeps the low 32 bits, whatever the upper half of the slot holds: 0x00000000FFFFFFFF gives -1,
// and so does a slot with all 64 bits set.
int32_t Int32(uint64_t slot) { return static_cast<int32_t>(static_cast<int64_t>(slot)); }

// The comparison is exact, so callers lower the name first; the running operation's lists are in
// lower case already.
bool Contains(const std::vector<std::string>& names, const std::string& lower) {
  for (const auto& n : names)
    if (n == lower) return true;
  return false;
}

}  // namespace

int64_t ProtocolServer::RegisterOperation(const uint64_t* a) {
  // a[3] and a[5] are plain numbers, the record size and the options, so this test leaves them
  // out.
  if (a[0] == 0 || a[1] == 0 || a[2] == 0 || a[4] == 0) {
    session_.Fault("RegisterOperation with a null argument");
    return kBadArguments;
  }
  RegisteredOperation op;
  op.templateText = Text(a[0]);
  op.numericVariables = Text(a[1]);
  op.stringVariables = Text(a[2]);
  op.recordSize = static_cast<int64_t>(a[3]);
  // The slot holds the function pointer itself, so the bytes come from &a[4], not from an address
  // stored there.
  std::memcpy(&op.runner, &a[4], sizeof op.runner);
  op.options = static_cast<int64_t>(a[5]);
  try {
    op.parsed = ParseTemplate(op.templateText);
  } catch (const TemplateError& e) {
    session_.Fault(e.what());
    return kBadArguments;
  }
  // Checked before anything is stored: an operation whose template gives 48 while the module
  // declares 40 does not enter the session's list.
  if (op.parsed.RecordSize() != op.recordSize) {
    session_.Fault("RegisterOperation " + op.parsed.name + ": record size " +
                   std::to_string(op.recordSize) + " but the template gives " +
                   std::to_string(op.parsed.RecordSize()));
    return kBadArguments;
  }
  for (const auto& list : {op.numericVariables, op.stringVariables}) {
    // An empty list passes; "V_a;V_b" does not, since its last name lacks the closing semicolon.
    if (!list.empty() && list.back() != ';') {
      session_.Fault("RegisterOperation " + op.parsed.name + ": variable list \"" + list +
                     "\" does not end in ';'");
      return kBadArguments;
    }
  }
  // Copied out because op is moved from in the call below, and the message about a duplicate still
  // needs the name.
  const std::string name = op.parsed.name;
  if (!session_.RegisterOperation(std::move(op))) {
    session_.Fault("RegisterOperation " + name + " twice");
    return kBadArguments;
  }
  return 0;
}

int64_t ProtocolServer::SetNumericVariable(const uint64_t* a) {
  if (a[0] == 0 || a[1] == 0) {
    RequestFault(request::kSetNumericVariable, "with a null argument");
    return kBadArguments;
  }
  std::string name = Text(a[0]);
  double value;
  // a[1] is the address of a double, not its value; copying the bytes asks nothing of that
  // address's alignment.
  std::memcpy(&value, Address<void>(a[1]), sizeof value);
  RunningOperation* running = CurrentRunning();
  // The registered list binds only while an operation runs on this thread; with none running, any
  // name is accepted.
  if (running != nullptr && !Contains(running->allowedNumeric, ToLower(name))) {
    RequestFault(request::kSetNumericVariable,
                 "sets \"" + name + "\", which " + running->op->parsed.name + " did not register");
    return kNoSuchVariable;
  }
  session_.SetVariable(name, Value::Number(value));
  return 0;
}

int64_t ProtocolServer::SetStringVariable(const uint64_t* a) {
  if (a[0] == 0 || a[1] == 0) {
    RequestFault(request::kSetStringVariable, "with a null argument");
    return kBadArguments;
  }
  std::string name = Text(a[0]);
  RunningOperation* running = CurrentRunning();
  if (running != nullptr && !Contains(running->allowedString, ToLower(name))) {
    RequestFault(request::kSetStringVariable,
                 "sets \"" + name + "\", which " + running->op->parsed.name + " did not register");
    return kNoSuchVariable;
  }
  // The text is copied into the variable before this returns, so the session keeps no pointer into
  // the module's buffer.
  session_.SetTextVariable(name, Text(a[1]));
  return 0;
}

int64_t ProtocolServer::PrintNotice(const uint64_t* a) {
  if (a[0] == 0) {
    RequestFault(request::kPrintNotice, "with a null text");
    return kBadArguments;
  }
  // AddNotice keeps the raw text and judges its form: a text needs a closing \r and no control
  // characters but newlines before it, or its history line is marked !notice.
  session_.AddNotice(Text(a[0]), static_cast<int64_t>(a[1]));
  return 0;
}

int64_t ProtocolServer::StackInfo(const uint64_t* a) {
  if (Int32(a[0]) != 3) {
    RequestFault(request::kStackInfo, "with selector " + std::to_string(Int32(a[0])));
    return kBadArguments;
  }
  if (a[1] == 0) {
    RequestFault(request::kStackInfo, "without a handle address");
    return kBadArguments;
  }
  // Tested after the selector and the address, so a mistake in those is a fault even when the
  // settings refuse the stack.
  if (session_.settings.refuseStack) return kRefused;
  HandleType h = *Address<HandleType>(a[1]);
  if (!Handles().Known(h)) {
    RequestFault(request::kStackInfo, "with an unknown handle");
    return kBadArguments;
  }
  const std::string& text = session_.settings.stackText;
  if (int32_t e = Handles().Resize(h, static_cast<int64_t>(text.size()), true); e != 0) return 1;
  // *h is read only now because Resize may have moved the block. The text goes in without a
  // closing zero; the handle's size gives its length.
  std::memcpy(*h, text.data(), text.size());
  return 0;
}

int64_t ProtocolServer::UseCallRecords(const uint64_t* a) {
  if (Int32(a[0]) != 1) {
    RequestFault(request::kUseCallRecords, "with argument " + std::to_string(Int32(a[0])));
    return kBadArguments;
  }
  if (!session_.settings.acceptRecords) return kRefused;
  recordMode = true;
  return 0;
}

int64_t ProtocolServer::GetVersion(const uint64_t* a) {
  if (a[0] == 0) {
    RequestFault(request::kGetVersion, "without an address");
    return kBadArguments;
  }
  if (!session_.settings.answer238) return kRefused;
  // A value in reported238 goes out as it is; otherwise the digit is appended to the version:
  // hostVersion 900 with versionExtraDigit 2 gives 9002.
  int32_t v = session_.settings.reported238
                  ? *session_.settings.reported238
                  : session_.settings.hostVersion * 10 + session_.settings.versionExtraDigit;
  std::memcpy(Address<void>(a[0]), &v, sizeof v);
  return 0;
}

int64_t ProtocolServer::GetFunctionTable(const uint64_t* a) {
  if (a[0] == 0 || a[3] == 0) {
    RequestFault(request::kGetFunctionTable, "with a null argument");
    return kBadArguments;
  }
  if (std::string(Text(a[0])) != "TQMemoryFunctions" || Int32(a[1]) != 0 || Int32(a[2]) != 800) {
    RequestFault(request::kGetFunctionTable, "for \"" + std::string(Text(a[0])) + "\", " +
                                                 std::to_string(Int32(a[1])) + ", " +
                                                 std::to_string(Int32(a[2])));
    return kBadArguments;
  }
  // With fillMemoryTable off the answer is still 0 and the table stays untouched, so the answer
  // alone does not tell whether it was filled.
  if (session_.settings.fillMemoryTable) FillMemoryFunctionTable(Address<void*>(a[3]));
  return 0;
}

}  // namespace zephost
