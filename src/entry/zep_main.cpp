// The module's entry: the host calls ZEPMain once after loading the module.
#include <clocale>
#include <exception>

#include "abi/host_abi.h"
#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "bridge/outputs.h"
#include "entry/module_constants.h"
#include "entry/operation_table.h"

namespace zep {
namespace {

constexpr const char* kCreditNotice =
    "JSON ZEP 1.0: JSON documents for Orvan procedures (parse, query, build and write JSON; "
    "waves in and out).";

// The host sends messages (idle time, 15, among them). The code is read as the host expects it
// to be, but no message asks anything of this module: each is answered with 0.
extern "C" void MessageEntry(void) {
  static_cast<void>(bridge::GetZEPMessage());
  bridge::SetZEPResult(0);
}

// Connects to the host, refuses an old one, registers the operations and announces the module.
// Returns the result word for the host: 0, or the code of the step that failed.
int64_t StartModule(HostRecordHandle record) {
  bridge::ZEPInit(record);
  bridge::SetZEPEntry(&MessageEntry);
  if (bridge::HostVersion() < kLowestHostVersion) return ERR_OLD_HOST;
  for (const OperationEntry& op : OperationTable()) {
    const int64_t result =
        bridge::RegisterOperation(op.commandTemplate, op.numericVariables, op.stringVariables,
                                  op.recordSize, op.runner, kOperationOptions);
    if (result != 0) return result;
  }
  PrintNotice(kCreditNotice, kNoticePlain);
  std::setlocale(LC_ALL, "C");
  return 0;
}

}  // namespace
}  // namespace zep

// A C entry called from the host's own frames: no exception may leave it. Memory for the
// credit notice, or a host that throws from a request, ends the start with a result word.
extern "C" int32_t ZEPMain(HostRecordHandle record) {
  using namespace zep;
  int64_t result = 0;
  // The same codes as an operation's failure, but nothing is printed: the host has no
  // procedure to report to yet, and a start that ran out of memory would most likely fail
  // again while printing.
  try {
    result = StartModule(record);
  } catch (const OrvanException& e) {
    result = e.Code();
  } catch (const std::exception&) {
    result = ERR_INTERNAL_EXCEPTION;
  } catch (...) {
    result = ERR_UNHANDLED_EXCEPTION;
  }
  try {
    bridge::SetZEPResult(result);
  } catch (...) {
    // Only the host's own main-thread warning box could throw here; the return value still
    // tells the host whether the module started.
  }
  return result == 0 ? 0 : 1;
}
