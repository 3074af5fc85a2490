// The protocol server: the host's side of the extension interface. It builds the host record,
// loads the module and calls ZEPMain, and answers every request that arrives at the callback
// entry from its request table; the answers change the shared session.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session.h"

namespace zephost {

class ProtocolServer {
 public:
  explicit ProtocolServer(Session& session);
  ~ProtocolServer();
  ProtocolServer(const ProtocolServer&) = delete;
  ProtocolServer& operator=(const ProtocolServer&) = delete;

  bool LoadModule(const std::string& path);
  void AttachModule(ZepMainFunction zepMain);
  bool EnsureLoaded();  // lazily, from modulePath
  // The text the host shows for a result code: its own, or the module's for its own codes.
  std::string ErrorText(int32_t code) const;
  // The host's callback entry, whose address the host record holds.
  static void CallbackEntry(void* arg);
  int64_t Dispatch(int32_t code, const uint64_t* args, int32_t count);
  // Sends host message `code` to the module's message entry; the module's answer, none when
  // the module gave no entry.
  std::optional<int64_t> SendMessage(int16_t code);
  void PutCallback(void (*entry)(void*));

  // Request counters and refusals to come.
  int64_t RequestCount(int32_t code) const;
  std::map<int32_t, int64_t> RequestCounts() const;
  void ResetRequestCounts();
  void FailRequest(int32_t code, int n);
  void CancelRequestFaults();

  bool LoadAttempted() const { return loadAttempted_; }
  void** RecordHandle() { return recordHandle_; }
  int32_t NextDestinationRef() { return nextDestinationRef_++; }

  std::string modulePath;
  std::string loadError;
  bool loaded = false;
  int64_t resultWord = 0;
  int32_t zepReturn = 0;
  std::atomic<bool> recordMode{false};
  std::string helpFile;  // "NAME<TAB>description" lines beside the module, when present

 private:
  // The fault of one request, named as the request table names it.
  void RequestFault(int32_t code, const std::string& text);
  void LegacyRequest();
  void BlockRequest(unsigned char* block);

  // Requests (requests.cpp).
  int64_t RegisterOperation(const uint64_t* a);
  int64_t SetNumericVariable(const uint64_t* a);
  int64_t SetStringVariable(const uint64_t* a);
  int64_t PrintNotice(const uint64_t* a);
  int64_t StackInfo(const uint64_t* a);
  int64_t UseCallRecords(const uint64_t* a);
  int64_t GetVersion(const uint64_t* a);
  int64_t GetFunctionTable(const uint64_t* a);
  // Wave requests (waves_requests.cpp), the ones that find or make a wave in the session's
  // waves, which the caller holds (Session::WithWaves).
  int64_t WaveRequest(int32_t code, const uint64_t* a);
  int64_t WaveQuery(int32_t code, Wave& wave, const uint64_t* a);
  int64_t ElementRequest(int32_t code, Wave& wave, const uint64_t* a);
  int64_t SetWaveReference(Wave& wave, const uint64_t* a);
  int64_t SetTextContents(Wave& wave, const uint64_t* a);
  int64_t MakeDestinationWave(WaveStore& waves, const uint64_t* a);
  int64_t MakeFreeWave(WaveStore& waves, int32_t type, const std::array<int64_t, 4>& dims,
                       int32_t ref, void*** out, int32_t* created);
  int64_t MakeNamedWave(WaveStore& waves, const uint64_t* a, int32_t type,
                        const std::array<int64_t, 4>& dims);
  int64_t NumericElementRequest(int32_t code, Wave& w, const int64_t* indices, uint64_t valueSlot);
  int64_t TextElementRequest(int32_t code, Wave& w, const int64_t* indices, uint64_t handleSlot);

  struct Request;
  static const Request* FindRequest(int32_t code);
  friend struct RequestHandlers;

  Session& session_;
  alignas(16) unsigned char record_[256] = {};
  void* recordPointer_ = record_;
  void** recordHandle_ = &recordPointer_;
  void* library_ = nullptr;
  // The module's own texts for its codes 10001, 10002, ..., read from the module file.
  std::vector<std::string> moduleErrorTexts_;
  bool loadAttempted_ = false;
  // Every request is counted, from whichever thread sends it: codes below kCountedCodes in
  // stripes of their own thread's (summed when read), so that threads do not take turns at
  // one lock or one cache line; any other code under countsMutex_.
  static constexpr int32_t kCountedCodes = 2048;
  struct alignas(64) RequestCountStripe {
    std::array<std::atomic<int64_t>, kCountedCodes> counts{};
  };
  static constexpr size_t kCountStripes = 16;
  void CountRequest(int32_t code);
  bool ConsumeRequestFault(int32_t code);
  std::unique_ptr<std::array<RequestCountStripe, kCountStripes>> requestCountStripes_ =
      std::make_unique<std::array<RequestCountStripe, kCountStripes>>();
  mutable std::mutex countsMutex_;  // requestCounts_ and failRequests_
  std::map<int32_t, int64_t> requestCounts_;
  std::map<int32_t, int> failRequests_;  // code -> countdown
  // failRequests_.size(), read without the lock: no request looks further while it is 0.
  std::atomic<size_t> armedRequestFaults_{0};
  std::atomic<int32_t> nextDestinationRef_{1};
};

// The descriptions of the operations that ship beside the module; empty when there are none.
std::string ReadHelpFile(const std::string& modulePath);

}  // namespace zephost
