// The host bridge: the only road from the module into the host. Every request travels
// here as a message code with up to eight 8-byte argument slots, either in a per-call
// block (record mode, any thread) or through the shared host record (legacy mode, main
// thread only). The bridge knows nothing of JSON.
#pragma once

#include <cstdint>
#include <type_traits>

#include "abi/host_abi.h"

namespace zep {

// Message codes of the host requests, by role.
enum class HostRequest : int32_t {
  WaveModified = 1,
  WaveType = 34,
  WaveData = 37,
  WaveDimensions = 78,
  GetNumericElement = 87,
  SetNumericElement = 88,
  GetTextElement = 91,
  SetTextElement = 92,
  RegisterOperation = 187,
  SetNumericVariable = 188,
  SetStringVariable = 189,
  SetTextWaveContents = 206,
  SetOperationWaveRef = 209,
  PrintNotice = 213,
  GetRTStackInfo = 216,
  UseCallRecords = 221,
  MakeDestWave = 223,
  GetVersion = 238,
  WaveMemorySize = 276,
  GetFunctionTable = 292,
  GetInt64Element = 293,
  SetInt64Element = 294,
  GetUInt64Element = 295,
  SetUInt64Element = 296,
};

namespace bridge {

// One argument slot: 32-bit integers sign-extended, pointers as they are. Doubles never
// travel by value; pass their address.
template <typename T>
uint64_t ToSlot(T value) {
  static_assert(!std::is_floating_point_v<T>, "pass the address of a double, not its value");
  if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<uint64_t>(
        static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(value)));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<uint64_t>(static_cast<int64_t>(value));
  } else {
    return static_cast<uint64_t>(value);
  }
}

// Sends one request with `count` argument slots (1 to 8) and returns the host's result.
int64_t CallHostSlots(HostRequest code, const uint64_t* slots, int32_t count);

template <typename... Args>
int64_t CallHost(HostRequest code, Args... args) {
  static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 8, "a request has 1 to 8 arguments");
  const uint64_t slots[] = {ToSlot(args)...};
  return CallHostSlots(code, slots, static_cast<int32_t>(sizeof...(Args)));
}

// Start-up: remembers the record and the main thread, determines the host version,
// chooses the calling mode and obtains the host's memory functions.
void ZEPInit(HostRecordHandle record);
void SetZEPEntry(ModuleMessageEntry entry);
void SetZEPResult(int64_t result);
int64_t GetZEPResult();
void SetZEPMessage(int16_t code);
int32_t GetZEPMessage();

// Named entries that refuse to work off the main thread (result 978).
int64_t RegisterOperation(const char* templ, const char* numericVars, const char* stringVars,
                          int32_t recordSize, OperationRunnerEntry runner, int32_t options);
int64_t GetOrvanRTStackInfo(int32_t selector, Handle* handle);

// True on the main thread; otherwise warns at most once a minute (3600 host ticks of 1/60 s).
bool MainThreadGuard(const char* entryName);

// Host version times 100 (800 for 8.00), 0 when it cannot be determined.
int32_t GetHostVersion();
int32_t HostVersion();   // as determined by ZEPInit
bool UsesCallRecords();  // true when ZEPInit chose record mode

// Host memory, from the host's function table where it filled a slot, else the exports.
Handle HostNewHandle(int64_t size);
int64_t HostGetHandleSize(Handle handle);
int32_t HostSetHandleSize(Handle handle, int64_t size);
void HostDisposeHandle(Handle handle);
void* HostNewPtr(int64_t size);
void HostDisposePtr(void* pointer);

}  // namespace bridge

// Owns a host handle for one scope and disposes of it on every way out.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) noexcept : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { bridge::HostDisposeHandle(handle_); }

  Handle Get() const noexcept { return handle_; }
  Handle* Address() noexcept { return &handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  Handle handle_ = nullptr;
};

}  // namespace zep
