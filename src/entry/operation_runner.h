// The one road from the host into an operation body. The runner evaluates /Z and /Q, runs
// the body under the store's lock, and is the only place where a failure becomes a result
// code: no exception ever leaves it.
#pragma once

#include <cstdint>
#include <functional>

#include "abi/records.h"
#include "store/document_store.h"

namespace zep {

// Runs `body` with the flags read from the /Z and /Q groups (`quiet` may be null for an
// operation without /Q) and returns the host result code.
int32_t RunOperation(const NumberParam* errorsToFlag, const NumberParam* quiet,
                     const std::function<void(DocumentStore&)>& body) noexcept;

// The /Q group of each record: most hold it directly after /Z; Version has none.
template <typename Record>
const NumberParam* QuietGroupOf(const Record& record) {
  if constexpr (requires { record.q; }) {
    return &record.q;
  } else {
    return nullptr;
  }
}

// The host-facing entry of one operation.
template <typename Record, void (*Body)(DocumentStore&, Record&)>
int32_t OperationRunner(void* params) noexcept {
  Record& record = *static_cast<Record*>(params);
  return RunOperation(&record.z, QuietGroupOf(record),
                      [&record](DocumentStore& store) { Body(store, record); });
}

}  // namespace zep
