// Which side of the interface the calling thread is on: the module's code while an operation
// runs, the host's again while the host serves one of the module's calls. A test that fails
// the module's own heap allocations asks this, so that the host's allocations (which a real
// host makes in a heap of its own) are never the ones that fail.
#pragma once

namespace zephost {

bool InModuleCode();

// Marks the calling thread for the lifetime of the scope, and restores the mark after it.
class ModuleCodeScope {
 public:
  explicit ModuleCodeScope(bool moduleCode);
  ~ModuleCodeScope();
  ModuleCodeScope(const ModuleCodeScope&) = delete;
  ModuleCodeScope& operator=(const ModuleCodeScope&) = delete;

 private:
  bool outer_;
};

// The host serving one of the module's calls (a request, a memory function, a system function).
class HostCodeScope : public ModuleCodeScope {
 public:
  HostCodeScope() : ModuleCodeScope(false) {}
};

}  // namespace zephost
