// The module's entry: the host calls ZEPMain once after loading the module.
#include <clocale>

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

}  // namespace
}  // namespace zep

extern "C" int32_t ZEPMain(HostRecordHandle record) {
  using namespace zep;
  bridge::ZEPInit(record);
  bridge::SetZEPEntry(&MessageEntry);
  if (bridge::HostVersion() < kLowestHostVersion) {
    bridge::SetZEPResult(ERR_OLD_HOST);
    return 1;
  }
  for (const OperationEntry& op : OperationTable()) {
    const int64_t result =
        bridge::RegisterOperation(op.commandTemplate, op.numericVariables, op.stringVariables,
                                  op.recordSize, op.runner, kOperationOptions);
    if (result != 0) {
      bridge::SetZEPResult(result);
      return 1;
    }
  }
  PrintNotice(kCreditNotice, kNoticePlain);
  std::setlocale(LC_ALL, "C");
  bridge::SetZEPResult(0);
  return 0;
}
