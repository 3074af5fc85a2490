#include "entry/operation_runner.h"

#include <exception>
#include <mutex>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"
#include "json/memory/arena_allocator.h"

namespace zep {
namespace {

// A flag with an optional value: absent is false, alone is true, with a value it is that
// value read as a boolean.
bool ReadOptionalFlag(const NumberParam* group, const char* message) {
  if (group == nullptr || group->given == 0) return false;
  if (group->word == 0) return true;
  return FlagValueToBool(group->value, message);
}

// In legacy mode every request goes through the one host record that all threads share, so
// an operation holds this lock from before it reads its flags until it has sent the host
// everything, its error notices and V_flag included; otherwise two operations would write
// the record at once, and legacy operations run one after the other. In record mode each
// request has a block of its own and only the document locks order operations. Recursive:
// a host request may run another operation on the same thread.
std::unique_lock<std::recursive_mutex> LockForSharedHostRecord() noexcept {
  static std::recursive_mutex sharedHostRecord;
  if (bridge::UsesCallRecords()) return {};
  try {
    return std::unique_lock<std::recursive_mutex>(sharedHostRecord);
  } catch (...) {
    return {};
  }
}

// The flags as far as they could be read before something failed.
struct RunFlags {
  bool toFlag = false;
  bool quiet = false;
};

// Runs the body and turns whatever it raised into the operation's code.
int32_t RunBody(RunFlags& flags, const NumberParam* errorsToFlag, const NumberParam* quiet,
                DocumentAccess access, const std::function<void(DocumentStore&)>& body) {
  try {
    flags.toFlag = ReadOptionalFlag(errorsToFlag, "/Z flag value must be convertible to 0/1.");
    flags.quiet = ReadOptionalFlag(quiet, "/Q flag value must be convertible to 0/1.");
    DocumentStore& store = DocumentStore::Instance();
    // Its locks are given back as the body ends, before any notice goes to the host.
    const OperationScope scope(access, flags.quiet);
    // A body starts with no document's memory current, so that its scratch values go to the
    // heap also when a host request of an operation that builds a document runs it: they
    // would otherwise take blocks of that document and be freed outside its scope.
    const ArenaScope onTheHeap(nullptr);
    body(store);
    return 0;
  } catch (const OrvanException& e) {
    try {
      if (!e.Message().empty() && !flags.quiet) PrintNotice(e.Message());
    } catch (...) {
      // Printing is best effort; the code is what the host must get.
    }
    return e.Code();
  } catch (const std::exception& e) {
    try {
      return ReportUnexpectedException(e);
    } catch (...) {
      return ERR_INTERNAL_EXCEPTION;
    }
  } catch (...) {
    return ERR_UNHANDLED_EXCEPTION;
  }
}

// Under /Z the code travels in V_flag and the operation gives 0. A host that will not take
// V_flag must not turn a failure into success: the code is returned instead, and a success
// that cannot be reported gives the host's code for the refused request.
int32_t PutCodeInFlag(int32_t result, bool isQuiet) noexcept {
  double flag = static_cast<double>(result);
  const int64_t refused = bridge::CallHost(HostRequest::SetNumericVariable, "V_flag", &flag);
  if (refused == 0) return 0;
  if (result != 0) return result;
  try {
    if (!isQuiet) PrintNotice("Error setting V_flag.");
  } catch (...) {
    // As for every notice: the code still reaches the host.
  }
  return static_cast<int32_t>(refused);
}

}  // namespace

int32_t RunOperation(const NumberParam* errorsToFlag, const NumberParam* quiet,
                     DocumentAccess access,
                     const std::function<void(DocumentStore&)>& body) noexcept {
  const std::unique_lock<std::recursive_mutex> hostRecordLock = LockForSharedHostRecord();
  RunFlags flags;
  const int32_t result = RunBody(flags, errorsToFlag, quiet, access, body);
  return flags.toFlag ? PutCodeInFlag(result, flags.quiet) : result;
}

}  // namespace zep
