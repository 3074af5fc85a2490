// Host memory: handles (a pointer to a host-owned master pointer) and fixed blocks, with
// accounting of the live ones and allocation fault injection. Process-wide, so that the C
// exports work even when no Host object exists.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zephost {

using HandleType = char**;

class HandleTable {
 public:
  // `hostOwn` allocations (the host's own string parameters, stack texts) bypass fault injection.
  HandleType New(int64_t size, bool hostOwn = false);
  int64_t Size(HandleType h);  // negative for an unknown handle
  int32_t Resize(HandleType h, int64_t size, bool hostOwn = false);  // 0 or an error code
  bool Dispose(HandleType h);                                        // false for an unknown handle
  bool Known(HandleType h);
  void* NewPtr(int64_t size);
  bool DisposePtr(void* p);

  size_t LiveHandles();
  // Live handles and blocks made while the calling thread's command tag was `tag`.
  size_t LiveHandlesTagged(int64_t tag);
  size_t LivePointersTagged(int64_t tag);
  void Clear();  // frees everything: a new Host starts from nothing
  size_t LivePointers();
  void FailAllocation(int n);  // the nth allocation from now fails; 0 cancels
  int32_t LastError();
  void SetLastError(int32_t code);

  // Protocol faults (disposing an unknown handle, ...) are reported through this.
  void SetFaultSink(std::function<void(const std::string&)> sink);
  void Fault(const std::string& text);

 private:
  bool ConsumeFailure();

  struct Block {
    char* data = nullptr;  // the master pointer; the handle is its address
    int64_t size = 0;
    int64_t tag = 0;
  };
  // Threads of the module ask for handles' sizes and make blocks all the time, each of its
  // own mostly, and a host makes and disposes a handle for every string parameter of every
  // call: the table is split by address into shards of their own lock, on cache lines of
  // their own, so that threads working on different blocks do not wait for each other.
  struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<HandleType, Block*> handles;
    std::unordered_map<void*, int64_t> pointers;  // block -> command tag
  };
  static constexpr int kShardBits = 6;
  static constexpr size_t kShards = size_t{1} << kShardBits;
  Shard& ShardOf(const void* address);
  std::array<Shard, kShards> shards_;
  // Read without a lock while no fault is armed, as is nearly always the case.
  std::atomic<int> failCountdown_{0};
  std::mutex sinkMutex_;
  std::function<void(const std::string&)> faultSink_;
};

HandleTable& Handles();

// The command a thread works for: allocations carry it, so that a command's leaks can be told
// from handles that other threads' commands hold at the same time.
int64_t& CurrentCommandTag();

// Error codes the memory functions report (MemError).
inline constexpr int32_t kMemFullError = -108;
inline constexpr int32_t kNilHandleError = -109;

// Counters of calls into the exported functions and the function table slots.
void CountExportCall(const char* name);
int64_t ExportCalls(const std::string& name);
void CountTableCall(int slot);
int64_t TableCalls(int slot);
void ResetCallCounters();

// The function table that request 292 fills (12 slots).
void FillMemoryFunctionTable(void** table);

}  // namespace zephost
