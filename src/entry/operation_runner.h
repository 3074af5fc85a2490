// The one road from the host into an operation body. The runner evaluates /Z and /Q, runs
// the body in an operation scope that holds the locks of the documents the body finds (shared
// for reading operations, alone for changing ones), and is the only place where a failure
// becomes a result code: no exception ever leaves it.
#pragma once

#include <cstdint>
#include <functional>

#include "abi/records.h"
#include "store/document_store.h"

namespace zep {

// Runs `body` with the flags read from the /Z and /Q groups (`quiet` may be null for an
// operation without /Q), using documents as `access` says, and returns the host result code.
int32_t RunOperation(const NumberParam* errorsToFlag, const NumberParam* quiet,
                     DocumentAccess access,
                     const std::function<void(DocumentStore&)>& body) noexcept;

// As above, for a body that may change the documents it finds.
inline int32_t RunOperation(const NumberParam* errorsToFlag, const NumberParam* quiet,
                            const std::function<void(DocumentStore&)>& body) noexcept {
  return RunOperation(errorsToFlag, quiet, DocumentAccess::kAlone, body);
}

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
template <typename Record, void (*Body)(DocumentStore&, Record&), DocumentAccess Access>
int32_t OperationRunner(void* params) noexcept {
  Record& record = *static_cast<Record*>(params);
  return RunOperation(&record.z, QuietGroupOf(record), Access,
                      [&record](DocumentStore& store) { Body(store, record); });
}

}  // namespace zep
