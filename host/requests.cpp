// The host's answers to the module's requests, apart from the wave requests.
#include <cmath>
#include <cstring>

#include "host_impl.h"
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
int32_t Int32(uint64_t slot) { return static_cast<int32_t>(static_cast<int64_t>(slot)); }

bool Contains(const std::vector<std::string>& names, const std::string& lower) {
  for (const auto& n : names)
    if (n == lower) return true;
  return false;
}

}  // namespace

int64_t HostImpl::RegisterOperation(const uint64_t* a) {
  if (a[0] == 0 || a[1] == 0 || a[2] == 0 || a[4] == 0) {
    Fault("RegisterOperation with a null argument");
    return kBadArguments;
  }
  RegisteredOperation op;
  op.templateText = Text(a[0]);
  op.numericVariables = Text(a[1]);
  op.stringVariables = Text(a[2]);
  op.recordSize = static_cast<int64_t>(a[3]);
  std::memcpy(&op.runner, &a[4], sizeof op.runner);
  op.options = static_cast<int64_t>(a[5]);
  try {
    op.parsed = ParseTemplate(op.templateText);
  } catch (const TemplateError& e) {
    Fault(e.what());
    return kBadArguments;
  }
  if (op.parsed.RecordSize() != op.recordSize) {
    Fault("RegisterOperation " + op.parsed.name + ": record size " + std::to_string(op.recordSize) +
          " but the template gives " + std::to_string(op.parsed.RecordSize()));
    return kBadArguments;
  }
  for (const auto& list : {op.numericVariables, op.stringVariables}) {
    if (!list.empty() && list.back() != ';') {
      Fault("RegisterOperation " + op.parsed.name + ": variable list \"" + list +
            "\" does not end in ';'");
      return kBadArguments;
    }
  }
  std::lock_guard lock(mutex);
  for (const auto& existing : operations) {
    if (EqualsNoCase(existing.parsed.name, op.parsed.name)) {
      Fault("RegisterOperation " + op.parsed.name + " twice");
      return kBadArguments;
    }
  }
  operations.push_back(std::move(op));
  return 0;
}

int64_t HostImpl::SetNumericVariable(const uint64_t* a) {
  if (a[0] == 0 || a[1] == 0) {
    Fault("request 188 with a null argument");
    return kBadArguments;
  }
  std::string name = Text(a[0]);
  double value;
  std::memcpy(&value, Address<void>(a[1]), sizeof value);
  RunningOperation* running = CurrentRunning();
  if (running != nullptr && !Contains(running->allowedNumeric, ToLower(name))) {
    Fault("request 188 sets \"" + name + "\", which " + running->op->parsed.name +
          " did not register");
    return kNoSuchVariable;
  }
  SetVariable(name, Value::Number(value));
  return 0;
}

int64_t HostImpl::SetStringVariable(const uint64_t* a) {
  if (a[0] == 0 || a[1] == 0) {
    Fault("request 189 with a null argument");
    return kBadArguments;
  }
  std::string name = Text(a[0]);
  RunningOperation* running = CurrentRunning();
  if (running != nullptr && !Contains(running->allowedString, ToLower(name))) {
    Fault("request 189 sets \"" + name + "\", which " + running->op->parsed.name +
          " did not register");
    return kNoSuchVariable;
  }
  SetTextVariable(name, Text(a[1]));
  return 0;
}

int64_t HostImpl::PrintNotice(const uint64_t* a) {
  if (a[0] == 0) {
    Fault("request 213 with a null text");
    return kBadArguments;
  }
  AddNotice(Text(a[0]), static_cast<int64_t>(a[1]));
  return 0;
}

int64_t HostImpl::StackInfo(const uint64_t* a) {
  if (Int32(a[0]) != 3) {
    Fault("request 216 with selector " + std::to_string(Int32(a[0])));
    return kBadArguments;
  }
  if (a[1] == 0) {
    Fault("request 216 without a handle address");
    return kBadArguments;
  }
  if (settings.refuseStack) return kRefused;
  HandleType h = *Address<HandleType>(a[1]);
  if (!Handles().Known(h)) {
    Fault("request 216 with an unknown handle");
    return kBadArguments;
  }
  const std::string& text = settings.stackText;
  if (int32_t e = Handles().Resize(h, static_cast<int64_t>(text.size()), true); e != 0) return 1;
  std::memcpy(*h, text.data(), text.size());
  return 0;
}

int64_t HostImpl::UseCallRecords(const uint64_t* a) {
  if (Int32(a[0]) != 1) {
    Fault("request 221 with argument " + std::to_string(Int32(a[0])));
    return kBadArguments;
  }
  if (!settings.acceptRecords) return kRefused;
  recordMode = true;
  return 0;
}

int64_t HostImpl::GetVersion(const uint64_t* a) {
  if (a[0] == 0) {
    Fault("request 238 without an address");
    return kBadArguments;
  }
  if (!settings.answer238) return kRefused;
  int32_t v = settings.reported238 ? *settings.reported238
                                   : settings.hostVersion * 10 + settings.versionExtraDigit;
  std::memcpy(Address<void>(a[0]), &v, sizeof v);
  return 0;
}

int64_t HostImpl::GetFunctionTable(const uint64_t* a) {
  if (a[0] == 0 || a[3] == 0) {
    Fault("request 292 with a null argument");
    return kBadArguments;
  }
  if (std::string(Text(a[0])) != "TQMemoryFunctions" || Int32(a[1]) != 0 || Int32(a[2]) != 800) {
    Fault("request 292 for \"" + std::string(Text(a[0])) + "\", " + std::to_string(Int32(a[1])) +
          ", " + std::to_string(Int32(a[2])));
    return kBadArguments;
  }
  if (settings.fillMemoryTable) FillMemoryFunctionTable(Address<void*>(a[3]));
  return 0;
}

}  // namespace zephost
