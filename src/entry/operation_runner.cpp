#include "entry/operation_runner.h"

#include <exception>
#include <mutex>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"

namespace zep {
namespace {

// A flag with an optional value: absent is false, alone is true, with a value it is that
// value read as a boolean.
bool ReadOptionalFlag(const NumberParam* group, const char* message) {
  if (group == nullptr || group->given == 0) return false;
  if (group->word == 0) return true;
  return FlagValueToBool(group->value, message);
}

}  // namespace

int32_t RunOperation(const NumberParam* errorsToFlag, const NumberParam* quiet,
                     const std::function<void(DocumentStore&)>& body) noexcept {
  bool toFlag = false;
  bool isQuiet = false;
  int32_t result = 0;
  try {
    toFlag = ReadOptionalFlag(errorsToFlag, "/Z flag value must be convertible to 0/1.");
    isQuiet = ReadOptionalFlag(quiet, "/Q flag value must be convertible to 0/1.");
    DocumentStore& store = DocumentStore::Instance();
    std::lock_guard<std::recursive_mutex> lock(store.Mutex());
    store.SetQuiet(isQuiet);
    body(store);
  } catch (const OrvanException& e) {
    try {
      if (!e.Message().empty() && !isQuiet) PrintNotice(e.Message());
    } catch (...) {
      // Printing is best effort; the code is what the host must get.
    }
    result = e.Code();
  } catch (const std::exception& e) {
    try {
      result = ReportUnexpectedException(e);
    } catch (...) {
      result = ERR_INTERNAL_EXCEPTION;
    }
  } catch (...) {
    result = ERR_UNHANDLED_EXCEPTION;
  }
  if (toFlag) {
    double flag = static_cast<double>(result);
    bridge::CallHost(HostRequest::SetNumericVariable, "V_flag", &flag);
    return 0;
  }
  return result;
}

}  // namespace zep
