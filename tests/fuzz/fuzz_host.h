// The in-process set-up of the fuzz targets: the module linked in, driven by the stand-in
// host, with a fresh host and an empty store for every input so that one input cannot make
// the next one fail.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "abi/host_abi.h"
#include "store/document_store.h"
#include "zephost.h"

namespace zepfuzz {

// Stops the run with a message; libFuzzer keeps the input that got here as the crash file.
[[noreturn]] inline void Fail(const std::string& what, const std::string& history = {}) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  if (!history.empty()) std::fprintf(stderr, "--- history ---\n%s\n", history.c_str());
  std::abort();
}

class FuzzHost {
 public:
  explicit FuzzHost(const zephost::HostSettings& settings = {}) {
    // Documents and the id counter live in the module, not in the host: empty them first.
    zep::DocumentStore& store = zep::DocumentStore::Instance();
    store.ReleaseAllDocuments();
    store.SetLastIdForTesting(0);
    host_ = std::make_unique<zephost::Host>(settings);
    host_->AttachModule(&ZEPMain);
    if (host_->ZepMainReturn() != 0) Fail("ZEPMain refused the stand-in host");
  }
  ~FuzzHost() { zep::DocumentStore::Instance().ReleaseAllDocuments(); }

  zephost::Host& Host() { return *host_; }

  zephost::RunnerFunction RunnerOf(const std::string& name) const {
    for (const auto& op : host_->Operations()) {
      if (op.parsed.name == name) return op.runner;
    }
    Fail("operation not registered: " + name);
  }

 private:
  std::unique_ptr<zephost::Host> host_;
};

// A host handle holding `text` without terminator, as the host passes string parameters.
inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<int64_t>(text.size()));
  if (h == nullptr) Fail("NewHandle failed");
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

}  // namespace zepfuzz
