/*
 * Carries requests to the host and brings the results back, by one of two routes that ZEPInit
 * chooses. CallHostSlots either builds a call block on the caller's stack or writes count, slots
 * and message code into the shared record; both routes end in the callback read from that record.
 * ZEPInit must therefore run first, since it stores the record handle. The memory wrappers use the
 * function table obtained there, slot by slot, with the exported functions as fallback.
 */
#include "bridge/host_bridge.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bridge/platform/platform.h"

namespace zep::bridge {
namespace {

// Field offsets of the host record.
constexpr std::ptrdiff_t kResultOffset = 6;
// An 8-byte field at 18 ends where the next begins at 26; neither is 8-byte aligned, which is why
// ReadField and WriteField copy bytes instead of dereferencing.
constexpr std::ptrdiff_t kCallbackOffset = 18;
constexpr std::ptrdiff_t kMessageEntryOffset = 26;
constexpr std::ptrdiff_t kMessageCodeOffset = 50;
constexpr std::ptrdiff_t kArgCountOffset = 58;
constexpr std::ptrdiff_t kArgSlotsOffset = 60;

constexpr int32_t kCallBlockVersion = 1000;
constexpr uint32_t kTicksBetweenWarnings = 3600;  // one minute of 1/60 s ticks

#pragma pack(push, 1)
// Byte packing puts record at 4, code at 12, count at 16 and args at 20; natural alignment would
// move record to 8 and shift everything after it.
struct CallBlock {
  int32_t version;
  HostRecordHandle record;
  int32_t code;
  int32_t count;
  const uint64_t* args;
  unsigned char reserved[32];
  int64_t result;
};
#pragma pack(pop)
static_assert(sizeof(CallBlock) == 68, "the host reads a 68-byte call block");
static_assert(offsetof(CallBlock, result) == 60, "result at 60");

// Position is what counts: the unused entries hold the later ones in place, so disposePtr stays
// slot 11, at byte 88.
struct MemoryFunctionTable {
  Handle (*newHandle)(int64_t);
  int64_t (*getHandleSize)(Handle);
  int32_t (*setHandleSize)(Handle, int64_t);
  void* unused3;
  void* unused4;
  void (*disposeHandle)(Handle);
  void* (*newPtr)(int64_t);
  void* unused7;
  void* unused8;
  void* unused9;
  void* unused10;
  void (*disposePtr)(void*);
};
static_assert(sizeof(MemoryFunctionTable) == std::size_t{12} * 8, "twelve 8-byte slots");

// Process-wide bridge state, written only by ZEPInit (the warning tick aside).
HostRecordHandle gRecord = nullptr;
// Zero means not yet known; the first ZEPInit sets it and later ones keep it.
uint64_t gMainThreadId = 0;
int32_t gHostVersion = 0;
bool gUseCallRecords = false;
// Off the main thread the guard runs on any thread, in record mode with no lock held.
std::atomic<uint32_t> gLastWarningTick{0};
MemoryFunctionTable gMemory{};

// The record is reached anew through its handle at every access: the host may move it.
unsigned char* RecordBytes() { return static_cast<unsigned char*>(*gRecord); }

template <typename T>
T ReadField(std::ptrdiff_t offset) {
  T value;
  std::memcpy(&value, RecordBytes() + offset, sizeof value);
  return value;
}

// T decides how many bytes are written, so it must match the width of the field exactly.
template <typename T>
void WriteField(std::ptrdiff_t offset, T value) {
  std::memcpy(RecordBytes() + offset, &value, sizeof value);
}

HostCallbackEntry Callback() { return ReadField<HostCallbackEntry>(kCallbackOffset); }

int64_t CallInRecordMode(HostRequest code, const uint64_t* slots, int32_t count) {
  // Slots beyond count stay zero. Eight is the limit that CallHost enforces at compile time; a
  // direct caller of CallHostSlots has to keep to it.
  uint64_t args[8] = {};
  std::memcpy(args, slots, static_cast<size_t>(count) * sizeof(uint64_t));
  CallBlock block{};
  block.version = kCallBlockVersion;
  block.record = gRecord;
  block.code = static_cast<int32_t>(code);
  block.count = count;
  block.args = args;
  Callback()(&block);
  return block.result;
}

int64_t CallInLegacyMode(HostRequest code, const uint64_t* slots, int32_t count) {
  // The count is 16 bits wide: it starts at 58 and the first slot at 60, so a wider write would
  // spill into that slot.
  WriteField<int16_t>(kArgCountOffset, static_cast<int16_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    WriteField<uint64_t>(kArgSlotsOffset + std::ptrdiff_t{8} * i, slots[i]);
  }
  // Cleared first, so that a request for which the host writes no result yields 0 and not the
  // previous request's value.
  SetZEPResult(0);
  SetZEPMessage(static_cast<int16_t>(code));
  Callback()(static_cast<void*>(gRecord));
  return GetZEPResult();
}

}  // namespace

int64_t CallHostSlots(HostRequest code, const uint64_t* slots, int32_t count) {
  return gUseCallRecords ? CallInRecordMode(code, slots, count)
                         : CallInLegacyMode(code, slots, count);
}

// Reports but does not stop the caller: an entry that must refuse has to test the returned value.
bool MainThreadGuard(const char* entryName) {
  if (platform::CurrentThreadId() == gMainThreadId) return true;
  const uint32_t now = TickCount();
  uint32_t last = gLastWarningTick.load(std::memory_order_relaxed);
  // Of threads that find the warning due at once, the one that moves the tick shows the box.
  if (now >= last + kTicksBetweenWarnings &&
      gLastWarningTick.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
    char text[256];
    std::snprintf(text, sizeof text, "BUG: %s is not threadsafe.\r", entryName);
    platform::ShowMessageBox(text, "Emergency");
  }
  return false;
}

void ZEPInit(HostRecordHandle record) {
  gRecord = record;
  if (gMainThreadId == 0) gMainThreadId = platform::CurrentThreadId();
  MainThreadGuard("ZEPInit");
  // A host loads the module once; starting from the load state again keeps a second
  // initialisation (a test host, a reload) from inheriting the first host's choices.
  gUseCallRecords = false;
  // Must precede GetHostVersion, whose fallback allocates through HostNewPtr and would otherwise
  // use a table left by an earlier initialisation.
  gMemory = MemoryFunctionTable{};
  gHostVersion = GetHostVersion();
  if (gHostVersion >= 620) {
    // This request still travels through the shared record; only an answer of 0 switches the mode,
    // so a refusal leaves legacy mode in force.
    if (CallHost(HostRequest::UseCallRecords, int32_t{1}) == 0) gUseCallRecords = true;
  }
  if (gHostVersion >= 800) {
    // The host fills gMemory in place. The result needs no test, because a slot left null makes
    // its wrapper use the export.
    CallHost(HostRequest::GetFunctionTable, "TQMemoryFunctions", int32_t{0}, int32_t{800},
             static_cast<void*>(&gMemory));
  }
}

void SetZEPEntry(ModuleMessageEntry entry) {
  MainThreadGuard("SetZEPEntry");
  WriteField(kMessageEntryOffset, entry);
}

void SetZEPResult(int64_t result) {
  MainThreadGuard("SetZEPResult");
  WriteField(kResultOffset, result);
}

int64_t GetZEPResult() {
  MainThreadGuard("GetZEPResult");
  return ReadField<int64_t>(kResultOffset);
}

void SetZEPMessage(int16_t code) {
  MainThreadGuard("SetZEPMessage");
  WriteField(kMessageCodeOffset, code);
}

int32_t GetZEPMessage() {
  MainThreadGuard("GetZEPMessage");
  return ReadField<int16_t>(kMessageCodeOffset);
}

int64_t RegisterOperation(const char* templ, const char* numericVars, const char* stringVars,
                          int32_t recordSize, OperationRunnerEntry runner, int32_t options) {
  if (!MainThreadGuard("RegisterOperation")) return 978;
  return CallHost(HostRequest::RegisterOperation, templ, numericVars, stringVars, recordSize,
                  reinterpret_cast<void*>(runner), options);
}

int64_t GetOrvanRTStackInfo(int32_t selector, Handle* handle) {
  if (!MainThreadGuard("GetOrvanRTStackInfo")) return 978;
  return CallHost(HostRequest::GetRTStackInfo, selector, handle);
}

int32_t GetHostVersion() {
  int32_t reported = 0;
  // A reported 8000 becomes 800.
  if (CallHost(HostRequest::GetVersion, &reported) == 0) return reported / 10;

  // Fall back to the file version of the host executable.
  char fileName[256] = {};
  if (platform::ModuleFileName(GetOrvanModule(), fileName, sizeof fileName) == 0) return 0;
  const uint32_t size = platform::FileVersionInfoSize(fileName);
  if (size == 0) return 0;
  // The block goes back to the host on every way out, an exception included.
  const std::unique_ptr<void, void (*)(void*)> owned(HostNewPtr(size), &HostDisposePtr);
  void* block = owned.get();
  if (block == nullptr) return 0;
  int32_t version = 0;
  void* fixed = nullptr;
  uint32_t length = 0;
  if (platform::FileVersionInfo(fileName, size, block) &&
      platform::QueryVersionValue(block, "\\", &fixed, &length) && fixed != nullptr &&
      length >= 16) {
    uint32_t most = 0;
    uint32_t least = 0;
    std::memcpy(&most, static_cast<const unsigned char*>(fixed) + 8, 4);
    std::memcpy(&least, static_cast<const unsigned char*>(fixed) + 12, 4);
    // File version 6.3.7 gives 600 + 30 + 7 = 637, on the same scale as the reported version.
    version = static_cast<int32_t>(100 * (most >> 16) + 10 * (most & 0xFFFF) + (least >> 16));
  }
  return version;
}

int32_t HostVersion() { return gHostVersion; }
bool UsesCallRecords() { return gUseCallRecords; }

Handle HostNewHandle(int64_t size) {
  return gMemory.newHandle != nullptr ? gMemory.newHandle(size) : NewHandle(size);
}

int64_t HostGetHandleSize(Handle handle) {
  return gMemory.getHandleSize != nullptr ? gMemory.getHandleSize(handle) : GetHandleSize(handle);
}

int32_t HostSetHandleSize(Handle handle, int64_t size) {
  if (gMemory.setHandleSize != nullptr) return gMemory.setHandleSize(handle, size);
  // This path takes its status from MemError, which must be asked at once, before another memory
  // call can replace the error.
  SetHandleSize(handle, size);
  return MemError();
}

void HostDisposeHandle(Handle handle) {
  // Null is accepted so that owners such as ScopedHandle can dispose without a test of their own.
  if (handle == nullptr) return;
  if (gMemory.disposeHandle != nullptr) {
    gMemory.disposeHandle(handle);
  } else {
    DisposeHandle(handle);
  }
}

void* HostNewPtr(int64_t size) {
  return gMemory.newPtr != nullptr ? gMemory.newPtr(size) : NewPtr(size);
}

void HostDisposePtr(void* pointer) {
  if (pointer == nullptr) return;
  if (gMemory.disposePtr != nullptr) {
    gMemory.disposePtr(pointer);
  } else {
    DisposePtr(pointer);
  }
}

}  // namespace zep::bridge
