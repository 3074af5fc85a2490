#include "bridge/outputs.h"

#include <string>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"

namespace zep {

void PrintNotice(std::string_view text, int32_t flags) {
  if (text.empty()) return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\r');
  bridge::CallHost(HostRequest::PrintNotice, line.c_str(), flags);
}

void SetNumericOutput(const char* name, double value) {
  const int64_t result = bridge::CallHost(HostRequest::SetNumericVariable, name, &value);
  if (result != 0) Raise(static_cast<int32_t>(result), "Error setting {}.", name);
}

void SetStringOutput(const char* name, const std::string& value) {
  SetStringOutput(name, value.c_str());
}

void SetStringOutput(const char* name, const char* value) {
  const int64_t result = bridge::CallHost(HostRequest::SetStringVariable, name, value);
  if (result != 0) Raise(static_cast<int32_t>(result), "Error setting {}.", name);
}

std::string HandleToString(Handle handle) { return std::string(HandleToView(handle)); }

std::string_view HandleToView(Handle handle) {
  if (handle == nullptr) return {};
  const int64_t size = bridge::HostGetHandleSize(handle);
  if (size < 0) Raise(host_error::kBadHandle);
  if (size == 0) return {};
  return std::string_view(*handle, static_cast<std::size_t>(size));
}

std::string GetStackText() {
  // The host fills the handle through its address and may put another one there; whichever
  // handle the variable holds at the end is the one disposed of.
  Handle handle = bridge::HostNewHandle(0);
  struct DisposeAtEnd {
    Handle& h;
    ~DisposeAtEnd() { bridge::HostDisposeHandle(h); }
  } guard{handle};
  // Without a handle there is nothing the host could fill: asking would hand it a null one.
  if (handle == nullptr) return "unknown stacktrace";
  if (bridge::GetOrvanRTStackInfo(3, &handle) != 0) return "unknown stacktrace";
  return HandleToString(handle);
}

int32_t ReportUnexpectedException(const std::exception& e) {
  PrintNotice(fmt::format("BUG: Encountered an unexpected C++ exception: {}", e.what()));
  PrintNotice(fmt::format("Stacktrace: {}", GetStackText()));
  return ERR_INTERNAL_EXCEPTION;
}

}  // namespace zep
