// The codes of the requests a module sends, of the answers the host gives, and the wave kinds
// that have no elements a request can reach. Role names as the module's own.
#pragma once

#include <cstdint>

namespace zephost::request {

inline constexpr int32_t kWaveModified = 1;
inline constexpr int32_t kWaveType = 34;
inline constexpr int32_t kWaveData = 37;
inline constexpr int32_t kWaveDimensions = 78;
inline constexpr int32_t kGetNumericElement = 87;
inline constexpr int32_t kSetNumericElement = 88;
inline constexpr int32_t kGetTextElement = 91;
inline constexpr int32_t kSetTextElement = 92;
inline constexpr int32_t kRegisterOperation = 187;
inline constexpr int32_t kSetNumericVariable = 188;
inline constexpr int32_t kSetStringVariable = 189;
inline constexpr int32_t kSetTextWaveContents = 206;
inline constexpr int32_t kSetOperationWaveRef = 209;
inline constexpr int32_t kPrintNotice = 213;
inline constexpr int32_t kStackInfo = 216;
inline constexpr int32_t kUseCallRecords = 221;
inline constexpr int32_t kMakeDestWave = 223;
inline constexpr int32_t kGetVersion = 238;
inline constexpr int32_t kWaveMemorySize = 276;
inline constexpr int32_t kGetFunctionTable = 292;
inline constexpr int32_t kGetInt64Element = 293;
inline constexpr int32_t kSetInt64Element = 294;
inline constexpr int32_t kGetUInt64Element = 295;
inline constexpr int32_t kSetUInt64Element = 296;

}  // namespace zephost::request

namespace zephost {

// The host's answers (texts in HostErrorText).
inline constexpr int32_t kOutOfMemory = 1;
inline constexpr int32_t kExpectedWaveName = 2;
inline constexpr int32_t kInvalidHandleOrSize = 15;
inline constexpr int32_t kUnknownWaveType = 190;
inline constexpr int32_t kTextWaveNotAllowed = 412;
inline constexpr int32_t kIndexOutOfRange = 414;
inline constexpr int32_t kNullWave = 970;
inline constexpr int32_t kKindNotSupported = 1252;
// Codes the module raises for the host's own conditions; the host shows their texts.
inline constexpr int32_t kNullString = 185;
inline constexpr int32_t kNullWaveParameter = 330;
inline constexpr int32_t kNumberOutOfRange = 823;
inline constexpr int32_t kNumberNotFinite = 863;
inline constexpr int32_t kNotOnMainThread = 978;

// Wave kinds without numeric or text elements: element requests refuse them.
inline constexpr int32_t kFolderReferenceKind = 256;
inline constexpr int32_t kWaveReferenceKind = 16384;

}  // namespace zephost
