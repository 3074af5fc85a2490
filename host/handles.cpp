#include "handles.h"
#include "module_code.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zephost {

namespace {
// Kept per thread, so that a thread asking for the error after its own call does not get the
// outcome of another thread's.
thread_local int32_t tMemError = 0;
thread_local int64_t tCommandTag = 0;
}  // namespace

int64_t& CurrentCommandTag() { return tCommandTag; }

// Built on first use, which C++ makes thread-safe, so a call during static initialization finds it
// ready.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

HandleTable::Shard& HandleTable::ShardOf(const void* address) {
  // Each thread's blocks come from a heap arena of its own, and the C library aligns those
  // arenas to 64 MiB: the Nth block of one thread and the Nth of another share their low 26
  // bits. A shard picked from those bits alone put eight threads' handles into one shard,
  // slower than one thread; multiplying by a constant of mixed bits (2^64 / golden ratio) makes
  // the top bits of the product depend on every bit of the address.
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
  return shards_[((bits >> 4) * 0x9E3779B97F4A7C15ULL) >> (64 - kShardBits)];
}

// Counts down once per eligible allocation and reports true to the one that takes the count from 1
// to 0: armed with 3, two pass and the third fails. A failed exchange reloads `left`, so two
// threads cannot consume the same step.
bool HandleTable::ConsumeFailure() {
  int left = failCountdown_.load(std::memory_order_relaxed);
  while (left > 0) {
    if (failCountdown_.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

HandleType HandleTable::New(int64_t size, bool hostOwn) {
  // A negative size is refused before the countdown is touched, and so does not use up an armed
  // failure.
  if (size < 0 || (!hostOwn && ConsumeFailure())) {
    tMemError = kMemFullError;
    return nullptr;
  }
  auto* block = new Block;
  // At least one byte is requested, because malloc(0) may return null, which would look like a
  // failure. The recorded size stays 0.
  block->data = static_cast<char*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
  if (block->data == nullptr) {
    delete block;
    tMemError = kMemFullError;
    return nullptr;
  }
  block->size = size;
  block->tag = tCommandTag;
  try {
    // The key is the address of the master pointer, not of the data. It stays the same when Resize
    // moves the data, so the handle and its shard remain valid.
    Shard& shard = ShardOf(&block->data);
    const std::lock_guard lock(shard.mutex);
    shard.handles[&block->data] = block;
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
  Shard& shard = ShardOf(h);
  const std::lock_guard lock(shard.mutex);
  auto it = shard.handles.find(h);
  if (it == shard.handles.end()) {
    tMemError = kNilHandleError;
    return -1;
  }
  tMemError = 0;
  return it->second->size;
}

int32_t HandleTable::Resize(HandleType h, int64_t size, bool hostOwn) {
  Shard& shard = ShardOf(h);
  std::unique_lock lock(shard.mutex);
  auto it = shard.handles.find(h);
  if (it == shard.handles.end()) {
    // The lock is released before Fault because the sink is outside code: if it called back into
    // this shard, the non-recursive mutex would block it.
    lock.unlock();
    Fault("SetHandleSize of an unknown handle");
    return tMemError = kNilHandleError;
  }
  if (size < 0 || (!hostOwn && ConsumeFailure())) return tMemError = kMemFullError;
  void* data = std::realloc(it->second->data, static_cast<size_t>(size > 0 ? size : 1));
  // A failed realloc leaves the old block intact, so data and size are kept and the handle stays
  // usable.
  if (data == nullptr) return tMemError = kMemFullError;
  it->second->data = static_cast<char*>(data);
  it->second->size = size;
  return tMemError = 0;
}

bool HandleTable::Dispose(HandleType h) {
  if (h == nullptr) return true;
  Shard& shard = ShardOf(h);
  std::unique_lock lock(shard.mutex);
  auto it = shard.handles.find(h);
  if (it == shard.handles.end()) {
    tMemError = kNilHandleError;
    lock.unlock();
    Fault("DisposeHandle of an unknown handle");
    return false;
  }
  Block* block = it->second;
  // The entry goes before the memory does. Once freed, the address may be handed out again at
  // once, and a late erase could remove the new owner's entry.
  shard.handles.erase(it);
  lock.unlock();
  std::free(block->data);
  delete block;
  tMemError = 0;
  return true;
}

// Leaves the thread's last error alone, unlike Size.
bool HandleTable::Known(HandleType h) {
  Shard& shard = ShardOf(h);
  const std::lock_guard lock(shard.mutex);
  return shard.handles.count(h) != 0;
}

void* HandleTable::NewPtr(int64_t size) {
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
    Shard& shard = ShardOf(p);
    const std::lock_guard lock(shard.mutex);
    // A fixed block stores just its tag; no size is kept for it.
    shard.pointers[p] = tCommandTag;
  } catch (...) {
    std::free(p);  // out of memory for the table's entry: the block was never the caller's
    throw;
  }
  tMemError = 0;
  return p;
}

bool HandleTable::DisposePtr(void* p) {
  if (p == nullptr) return true;
  Shard& shard = ShardOf(p);
  std::unique_lock lock(shard.mutex);
  auto it = shard.pointers.find(p);
  if (it == shard.pointers.end()) {
    lock.unlock();
    Fault("DisposePtr of an unknown block");
    return false;
  }
  // Erased before the free, for the same reason as in Dispose: the address may be reused
  // immediately.
  shard.pointers.erase(it);
  lock.unlock();
  std::free(p);
  tMemError = 0;
  return true;
}

// Frees blocks that callers may still hold, so no handle or pointer obtained earlier may be used
// afterwards. An armed failure is cancelled too.
void HandleTable::Clear() {
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    for (auto& [h, block] : shard.handles) {
      std::free(block->data);
      delete block;
    }
    shard.handles.clear();
    for (auto& [p, tag] : shard.pointers) std::free(p);
    shard.pointers.clear();
  }
  failCountdown_ = 0;
}

// Shards are locked one after another, so the sum is exact only while no other thread allocates or
// frees. The other live counts work the same way.
size_t HandleTable::LiveHandles() {
  size_t n = 0;
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    n += shard.handles.size();
  }
  return n;
}

size_t HandleTable::LiveHandlesTagged(int64_t tag) {
  size_t n = 0;
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    for (const auto& [h, block] : shard.handles) n += block->tag == tag ? 1 : 0;
  }
  return n;
}

size_t HandleTable::LivePointersTagged(int64_t tag) {
  size_t n = 0;
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    for (const auto& [p, t] : shard.pointers) n += t == tag ? 1 : 0;
  }
  return n;
}

size_t HandleTable::LivePointers() {
  size_t n = 0;
  for (Shard& shard : shards_) {
    const std::lock_guard lock(shard.mutex);
    n += shard.pointers.size();
  }
  return n;
}

// One countdown covers New, Resize and NewPtr on all threads, apart from calls marked as the
// host's own.
void HandleTable::FailAllocation(int n) { failCountdown_ = n; }

int32_t HandleTable::LastError() { return tMemError; }
void HandleTable::SetLastError(int32_t code) { tMemError = code; }

void HandleTable::SetFaultSink(std::function<void(const std::string&)> sink) {
  const std::lock_guard lock(sinkMutex_);
  faultSink_ = std::move(sink);
}

// Works on a copy of the sink, called with the lock released, so that the sink may itself report a
// fault or install another sink without deadlock.
void HandleTable::Fault(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    const std::lock_guard lock(sinkMutex_);
    sink = faultSink_;
  }
  if (sink) sink(text);
}

namespace {

// Every call of the exported memory functions and through the function table is counted, from
// whichever thread makes it, without allocating (the module may call them while it unwinds
// from a refused allocation): each thread adds to a stripe of its own (by the order threads
// first count), on cache lines of their own, and a count is the sum of the stripes.
constexpr std::array<const char*, 7> kExportNames = {"NewHandle", "GetHandleSize", "SetHandleSize",
                                                     "MemError",  "DisposeHandle", "NewPtr",
                                                     "DisposePtr"};
// Must equal the number of entries FillMemoryFunctionTable writes, since slot numbers index the
// counters directly.
constexpr size_t kTableSlots = 12;
constexpr size_t kStripes = 16;
struct alignas(64) CallStripe {
  std::array<std::atomic<int64_t>, kTableSlots> table{};
  std::array<std::atomic<int64_t>, kExportNames.size()> exports{};
};
std::array<CallStripe, kStripes> gCalls{};
std::atomic<size_t> gStripesHanded{0};

// The stripe is chosen once per thread. Numbers wrap at 16, so the seventeenth thread shares the
// first one's stripe, and the counters must therefore be atomic.
CallStripe& ThreadStripe() {
  thread_local CallStripe& stripe = gCalls[gStripesHanded++ % kStripes];
  return stripe;
}

// The index of an exported function's name; kExportNames.size() for any other name.
size_t ExportIndex(std::string_view name) {
  size_t i = 0;
  while (i < kExportNames.size() && name != kExportNames[i]) ++i;
  return i;
}

}  // namespace

// A name outside kExportNames is ignored, not reported.
void CountExportCall(const char* name) {
  const size_t i = ExportIndex(name);
  if (i < kExportNames.size()) ThreadStripe().exports[i].fetch_add(1, std::memory_order_relaxed);
}

int64_t ExportCalls(const std::string& name) {
  const size_t i = ExportIndex(name);
  if (i == kExportNames.size()) return 0;
  int64_t n = 0;
  for (const CallStripe& stripe : gCalls) n += stripe.exports[i];
  return n;
}

// The slot is not checked: it must lie between 0 and 11.
void CountTableCall(int slot) {
  ThreadStripe().table[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
}

int64_t TableCalls(int slot) {
  int64_t n = 0;
  for (const CallStripe& stripe : gCalls) n += stripe.table[static_cast<size_t>(slot)];
  return n;
}

// Counters are cleared one by one, so calls running on other threads meanwhile may be partly
// counted.
void ResetCallCounters() {
  for (CallStripe& stripe : gCalls) {
    for (auto& c : stripe.table) c = 0;
    for (auto& c : stripe.exports) c = 0;
  }
}

namespace {

// The number each wrapper counts under must match the index where FillMemoryFunctionTable stores
// it, or TableCalls reports the wrong slot.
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

// Copies the bits of the pointer, because C++ does not guarantee a cast from a function pointer to
// void*. The assertion stops the build where the sizes differ.
template <typename F>
void* FunctionAddress(F f) {
  void* address;
  static_assert(sizeof f == sizeof address);
  std::memcpy(&address, &f, sizeof address);
  return address;
}

}  // namespace

void FillMemoryFunctionTable(void** table) {
  // Fills all the slots first, so that a call through one not assigned below reports a fault
  // instead of jumping to an arbitrary address. The caller must provide room for 12 pointers.
  for (int i = 0; i < 12; ++i) table[i] = FunctionAddress(&UnusedSlot);
  table[0] = FunctionAddress(&TableNewHandle);
  table[1] = FunctionAddress(&TableGetHandleSize);
  table[2] = FunctionAddress(&TableSetHandleSize);
  table[5] = FunctionAddress(&TableDisposeHandle);
  table[6] = FunctionAddress(&TableNewPtr);
  table[11] = FunctionAddress(&TableDisposePtr);
}

}  // namespace zephost
