#include "handles.h"
#include "module_code.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zephost {

namespace {
thread_local int32_t tMemError = 0;
thread_local int64_t tCommandTag = 0;
}  // namespace

int64_t& CurrentCommandTag() { return tCommandTag; }

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

bool HandleTable::ConsumeFailure() {
  if (failCountdown_ <= 0) return false;
  return --failCountdown_ == 0;
}

HandleType HandleTable::New(int64_t size, bool hostOwn) {
  std::lock_guard lock(mutex_);
  if (size < 0 || (!hostOwn && ConsumeFailure())) {
    tMemError = kMemFullError;
    return nullptr;
  }
  auto* block = new Block;
  block->data = static_cast<char*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
  if (block->data == nullptr) {
    delete block;
    tMemError = kMemFullError;
    return nullptr;
  }
  block->size = size;
  block->tag = tCommandTag;
  try {
    handles_[&block->data] = block;
  } catch (...) {
    // Out of memory for the table's entry: the block was never the caller's.
    std::free(block->data);
    delete block;
    throw;
  }
  tMemError = 0;
  return &block->data;
}

int64_t HandleTable::Size(HandleType h) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    tMemError = kNilHandleError;
    return -1;
  }
  tMemError = 0;
  return it->second->size;
}

int32_t HandleTable::Resize(HandleType h, int64_t size, bool hostOwn) {
  std::unique_lock lock(mutex_);
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    lock.unlock();
    Fault("SetHandleSize of an unknown handle");
    return tMemError = kNilHandleError;
  }
  if (size < 0 || (!hostOwn && ConsumeFailure())) return tMemError = kMemFullError;
  void* data = std::realloc(it->second->data, static_cast<size_t>(size > 0 ? size : 1));
  if (data == nullptr) return tMemError = kMemFullError;
  it->second->data = static_cast<char*>(data);
  it->second->size = size;
  return tMemError = 0;
}

bool HandleTable::Dispose(HandleType h) {
  std::unique_lock lock(mutex_);
  if (h == nullptr) return true;
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    tMemError = kNilHandleError;
    lock.unlock();
    Fault("DisposeHandle of an unknown handle");
    return false;
  }
  std::free(it->second->data);
  delete it->second;
  handles_.erase(it);
  tMemError = 0;
  return true;
}

bool HandleTable::Known(HandleType h) {
  std::lock_guard lock(mutex_);
  return handles_.count(h) != 0;
}

void* HandleTable::NewPtr(int64_t size) {
  std::lock_guard lock(mutex_);
  if (size < 0 || ConsumeFailure()) {
    tMemError = kMemFullError;
    return nullptr;
  }
  void* p = std::malloc(static_cast<size_t>(size > 0 ? size : 1));
  if (p == nullptr) {
    tMemError = kMemFullError;
    return nullptr;
  }
  try {
    pointers_[p] = tCommandTag;
  } catch (...) {
    std::free(p);  // out of memory for the table's entry: the block was never the caller's
    throw;
  }
  tMemError = 0;
  return p;
}

bool HandleTable::DisposePtr(void* p) {
  std::unique_lock lock(mutex_);
  if (p == nullptr) return true;
  auto it = pointers_.find(p);
  if (it == pointers_.end()) {
    lock.unlock();
    Fault("DisposePtr of an unknown block");
    return false;
  }
  std::free(p);
  pointers_.erase(it);
  tMemError = 0;
  return true;
}

void HandleTable::Clear() {
  std::lock_guard lock(mutex_);
  for (auto& [h, block] : handles_) {
    std::free(block->data);
    delete block;
  }
  handles_.clear();
  for (auto& [p, size] : pointers_) std::free(p);
  pointers_.clear();
  failCountdown_ = 0;
}

size_t HandleTable::LiveHandles() {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

size_t HandleTable::LiveHandlesTagged(int64_t tag) {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [h, block] : handles_) n += block->tag == tag ? 1 : 0;
  return n;
}

size_t HandleTable::LivePointersTagged(int64_t tag) {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [p, t] : pointers_) n += t == tag ? 1 : 0;
  return n;
}

size_t HandleTable::LivePointers() {
  std::lock_guard lock(mutex_);
  return pointers_.size();
}

void HandleTable::FailAllocation(int n) {
  std::lock_guard lock(mutex_);
  failCountdown_ = n;
}

int32_t HandleTable::LastError() { return tMemError; }
void HandleTable::SetLastError(int32_t code) { tMemError = code; }

void HandleTable::SetFaultSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(mutex_);
  faultSink_ = std::move(sink);
}

void HandleTable::Fault(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(mutex_);
    sink = faultSink_;
  }
  if (sink) sink(text);
}

namespace {
std::mutex gCounterMutex;
std::map<std::string, int64_t> gExportCalls;
std::array<std::atomic<int64_t>, 12> gTableCalls{};

}  // namespace

void CountExportCall(const char* name) {
  std::lock_guard lock(gCounterMutex);
  ++gExportCalls[name];
}

int64_t ExportCalls(const std::string& name) {
  std::lock_guard lock(gCounterMutex);
  auto it = gExportCalls.find(name);
  return it == gExportCalls.end() ? 0 : it->second;
}

void CountTableCall(int slot) { ++gTableCalls[static_cast<size_t>(slot)]; }
int64_t TableCalls(int slot) { return gTableCalls[static_cast<size_t>(slot)].load(); }

void ResetCallCounters() {
  std::lock_guard lock(gCounterMutex);
  gExportCalls.clear();
  for (auto& c : gTableCalls) c = 0;
}

namespace {

char** TableNewHandle(int64_t size) {
  const HostCodeScope hostCode;
  CountTableCall(0);
  return Handles().New(size);
}
int64_t TableGetHandleSize(char** h) {
  const HostCodeScope hostCode;
  CountTableCall(1);
  return Handles().Size(h);
}
int32_t TableSetHandleSize(char** h, int64_t size) {
  const HostCodeScope hostCode;
  CountTableCall(2);
  return Handles().Resize(h, size);
}
void TableDisposeHandle(char** h) {
  const HostCodeScope hostCode;
  CountTableCall(5);
  Handles().Dispose(h);
}
void* TableNewPtr(int64_t size) {
  const HostCodeScope hostCode;
  CountTableCall(6);
  return Handles().NewPtr(size);
}
void TableDisposePtr(void* p) {
  const HostCodeScope hostCode;
  CountTableCall(11);
  Handles().DisposePtr(p);
}
void UnusedSlot() { Handles().Fault("call of an unused memory table slot"); }

template <typename F>
void* FunctionAddress(F f) {
  void* address;
  static_assert(sizeof f == sizeof address);
  std::memcpy(&address, &f, sizeof address);
  return address;
}

}  // namespace

void FillMemoryFunctionTable(void** table) {
  for (int i = 0; i < 12; ++i) table[i] = FunctionAddress(&UnusedSlot);
  table[0] = FunctionAddress(&TableNewHandle);
  table[1] = FunctionAddress(&TableGetHandleSize);
  table[2] = FunctionAddress(&TableSetHandleSize);
  table[5] = FunctionAddress(&TableDisposeHandle);
  table[6] = FunctionAddress(&TableNewPtr);
  table[11] = FunctionAddress(&TableDisposePtr);
}

}  // namespace zephost
