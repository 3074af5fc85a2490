/*
 * Packs a list of strings into one handle and sends it to the host in a single request. Both
 * public overloads share one template, which sums the exact block size with overflow checks,
 * allocates, fills offset table and bytes in one pass, and sends last, so a size error is raised
 * before anything is allocated.
 */
#include "waves/wave_contents.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

// Mode word of the contents request: the handle holds the offset table and the bytes.
constexpr int32_t kOffsetTableContents = 2;
constexpr int64_t kOffsetBytes = 8;
constexpr int64_t kLargestCount = std::numeric_limits<int64_t>::max();

// a * b + c for non-negative counts, or 15 when the result does not fit a signed 64-bit
// number.
int64_t CheckedCount(int64_t a, int64_t b, int64_t c) {
  int64_t product = 0;
  int64_t sum = 0;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
    Raise(host_error::kBadHandle);
  }
  return sum;
}

void StoreOffset(char* table, size_t k, uint64_t offset) {
  std::memcpy(table + k * kOffsetBytes, &offset, sizeof offset);
}

void SendTextContents(WaveHandle wave, Handle contents) {
  const auto code = static_cast<int32_t>(
      bridge::CallHost(HostRequest::SetTextWaveContents, wave, kOffsetTableContents, contents));
  if (code != 0) Raise(code);
}

template <typename Text>
void SetTextContentsFrom(WaveHandle wave, std::span<const Text> strings) {
  // Tested before the wave, so an empty list returns quietly even for a null wave.
  if (strings.empty()) return;
  if (wave == nullptr) Raise(host_error::kNullWave);
  const auto n = static_cast<int64_t>(strings.size());
  // One offset per string plus a closing one: "ab", "" and "c" give a 32-byte table, offsets 32,
  // 34, 34, 35 and a total of 35.
  const int64_t tableSize = CheckedCount(n, kOffsetBytes, kOffsetBytes);
  int64_t total = tableSize;
  for (const Text& text : strings) {
    // A larger size would turn negative in the cast below, and CheckedCount needs non-negative
    // counts.
    if (text.size() > static_cast<uint64_t>(kLargestCount)) Raise(host_error::kBadHandle);
    total = CheckedCount(1, total, static_cast<int64_t>(text.size()));
  }
  ScopedHandle contents(bridge::HostNewHandle(total));
  if (!contents) Raise(host_error::kNoMemory);
  char* block = *contents.Get();
  auto offset = static_cast<uint64_t>(tableSize);
  for (size_t k = 0; k < strings.size(); ++k) {
    StoreOffset(block, k, offset);
    const Text& text = strings[k];
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!text.empty()) std::memcpy(block + offset, text.data(), text.size());
    offset += text.size();
  }
  StoreOffset(block, strings.size(), offset);
  SendTextContents(wave, contents.Get());
}

}  // namespace

void SetTextWaveFromList(WaveHandle wave, std::span<const std::string> strings) {
  SetTextContentsFrom(wave, strings);
}

void SetTextWaveFromList(WaveHandle wave, std::span<const std::string_view> strings) {
  SetTextContentsFrom(wave, strings);
}

}  // namespace zep
