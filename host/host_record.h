// Where things lie in the host record that ZEPMain receives and in the call block of a request
// in record mode. The module reads and writes these bytes; the host must agree on every one.
#pragma once

#include <cstdint>

namespace zephost {

// The host record.
inline constexpr int64_t kRecordResultOffset = 6;          // int64 result word
inline constexpr int64_t kRecordCallbackOffset = 18;       // the host's callback entry
inline constexpr int64_t kRecordMessageEntryOffset = 26;   // the module's message entry
inline constexpr int64_t kRecordMessageCodeOffset = 50;    // int16 message or request code
inline constexpr int64_t kRecordArgumentCountOffset = 58;  // int16, legacy requests
inline constexpr int64_t kRecordArgumentsOffset = 60;      // 8-byte slots, legacy requests

// The call block of a request in record mode.
inline constexpr int32_t kCallBlockVersion = 1000;
inline constexpr int64_t kBlockVersionOffset = 0;         // int32
inline constexpr int64_t kBlockRecordOffset = 4;          // the host record's handle
inline constexpr int64_t kBlockCodeOffset = 12;           // int32 request code
inline constexpr int64_t kBlockArgumentCountOffset = 16;  // int32
inline constexpr int64_t kBlockArgumentsOffset = 20;      // address of the 8-byte slots
inline constexpr int64_t kBlockReservedBegin = 28;        // reserved bytes, all zero
inline constexpr int64_t kBlockResultOffset = 60;         // int64 result
inline constexpr int32_t kMaxRequestArguments = 8;

}  // namespace zephost
