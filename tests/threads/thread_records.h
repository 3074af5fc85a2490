// For tests that call the module's runners directly from threads of their own: the runners
// by name, parameters of runtime records as the host fills them, the requests the module
// sends, read as the host reads them on their way to its callback entry, and a point where
// one thread is held inside an operation until another lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "host_record.h"
#include "request_codes.h"
#include "zephost.h"

namespace zepthreads {

// Every registered operation's runner, by its name.
inline std::map<std::string, zephost::RunnerFunction> RunnersOf(const zephost::Host& host) {
  std::map<std::string, zephost::RunnerFunction> runners;
  for (const auto& op : host.Operations()) runners[op.parsed.name] = op.runner;
  return runners;
}

// One request as the module sent it: its code and argument slots.
struct SentRequest {
  int32_t code = 0;
  int32_t count = 0;
  uint64_t args[zephost::kMaxRequestArguments] = {};

  // Argument `i` as the text or the double it points at (doubles travel by address).
  const char* Text(int i) const {
    return reinterpret_cast<const char*>(args[i]);  // NOLINT(performance-no-int-to-ptr)
  }
  double Number(int i) const {
    double value = 0;
    std::memcpy(&value, Text(i), sizeof value);
    return value;
  }
};

template <typename T>
T ReadAt(const void* base, int64_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

// What the host's callback entry was handed, `arg`, read as the host reads it: the host
// record's handle (`recordHandle`, legacy mode) carries the request in the record itself,
// anything else is a call block of its own (record mode).
inline SentRequest RequestOf(const void* arg, void** recordHandle = nullptr) {
  SentRequest request;
  const void* slots = nullptr;
  if (arg == recordHandle) {
    const void* record = *recordHandle;
    request.code = ReadAt<int16_t>(record, zephost::kRecordMessageCodeOffset);
    request.count = ReadAt<int16_t>(record, zephost::kRecordArgumentCountOffset);
    slots = static_cast<const unsigned char*>(record) + zephost::kRecordArgumentsOffset;
  } else {
    request.code = ReadAt<int32_t>(arg, zephost::kBlockCodeOffset);
    request.count = ReadAt<int32_t>(arg, zephost::kBlockArgumentCountOffset);
    slots = ReadAt<const void*>(arg, zephost::kBlockArgumentsOffset);
  }
  for (int32_t i = 0; i < request.count && i < zephost::kMaxRequestArguments; ++i) {
    request.args[i] = ReadAt<uint64_t>(slots, int64_t{8} * i);
  }
  return request;
}

// One thread held inside an operation (at a request it sends) while another does what the
// test is about, then let go.
class HoldingPoint {
 public:
  // The held thread: says it is inside, then waits to be let go. False when it was not let go
  // within a minute, a guard against a test that would never end; nothing here is timed.
  bool HoldHere() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return letGo_; });
  }
  // The other thread: waits until the held one is inside, and later lets it go.
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void LetGo() {
    const std::lock_guard lock(mutex_);
    letGo_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool letGo_ = false;
};

inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<int64_t>(text.size()));
  if (h != nullptr && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// A string parameter for one call: made before, disposed after, as the host does.
struct Text {
  explicit Text(const std::string& s) : handle(TextHandle(s)) {}
  ~Text() { DisposeHandle(handle); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  Handle handle;
};

inline zep::StringParam String(const Text& t) { return {1, t.handle, 0}; }

// A destination wave in the root folder; reference 0: the host expects no request 209.
inline zep::DestParam Destination(const std::string& name) {
  zep::DestParam d{};
  d.given = 1;
  std::snprintf(d.value.name, sizeof d.value.name, "%s", name.c_str());
  return d;
}

}  // namespace zepthreads
