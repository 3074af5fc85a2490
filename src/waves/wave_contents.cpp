/*
 * Zeroes waves and replaces the contents of text waves. Text goes to the host as one handle: a
 * table of n + 1 64-bit offsets, counted from the start of the block, then the strings' bytes back
 * to back. Sizes pass through CheckedCount before the handle is requested, and SendTextContents
 * makes the request for both clearing and filling.
 */
#include "waves/wave_contents.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "waves/wave_queries.h"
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
  // The product is tested first, so an overflowed one is never added to c. CheckedCount(2, 8, 8)
  // gives 24.
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
    Raise(host_error::kBadHandle);
  }
  return sum;
}

void StoreOffset(char* table, size_t k, uint64_t offset) {
  std::memcpy(table + k * kOffsetBytes, &offset, sizeof offset);
}

void SendTextContents(WaveHandle wave, Handle contents, const char* failure) {
  const auto code = static_cast<int32_t>(
      bridge::CallHost(HostRequest::SetTextWaveContents, wave, kOffsetTableContents, contents));
  if (code == 0) return;
  if (failure == nullptr) Raise(code);
  // The text is passed as an argument, not as the format, so braces in it would stay plain
  // characters.
  Raise(code, "{}", failure);
}

template <typename Text>
void SetTextContentsFrom(WaveHandle wave, std::span<const Text> strings) {
  // Tested before the wave, so an empty list raises nothing even for a null wave.
  if (strings.empty()) return;
  if (wave == nullptr) Raise(host_error::kNullWave);
  const auto n = static_cast<int64_t>(strings.size());
  // One entry more than there are strings. For "a" and "bc" the table takes 24 bytes, the total is
  // 27, and the offsets are 24, 25 and 27.
  const int64_t tableSize = CheckedCount(n, kOffsetBytes, kOffsetBytes);
  int64_t total = tableSize;
  for (const Text& text : strings) {
    // Past this limit the cast below would turn negative.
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
    // An empty string_view may have a null data pointer, which memcpy must not get even for zero
    // bytes.
    if (!text.empty()) std::memcpy(block + offset, text.data(), text.size());
    offset += text.size();
  }
  // The closing entry marks the end of the last string and equals the total size.
  StoreOffset(block, strings.size(), offset);
  SendTextContents(wave, contents.Get(), nullptr);
}

}  // namespace

void ClearWave(WaveHandle wave) {
  if (wave == nullptr) Raise(host_error::kNullWave);
  if (WaveTypeOf(wave) == wave_type::kText) {
    ClearTextWave(wave);
    return;
  }
  const int64_t bytes = ToSignedCount(WaveDataBytes(wave));
  if (bytes != 0) std::memset(WaveDataOf(wave), 0, static_cast<size_t>(bytes));
}

void ClearTextWave(WaveHandle wave) {
  if (wave == nullptr) Raise(host_error::kNullWave);
  int32_t count = 0;
  DimensionSizes sizes{};
  const int32_t code = WaveDimsOf(wave, count, sizes);
  if (code != 0) Raise(code, "Error getting wave dimensions.");
  // Must come before the loop, which uses count to index the 11 entries of sizes.
  if (count < 0 || count > kSizeVectorEntries) Raise(host_error::kBadHandle);
  // A wave without dimensions in use has no elements (not the one of an empty product).
  int64_t elements = count == 0 ? 0 : 1;
  // Sizes 3 and 2 give 6 elements and a 56-byte handle; a zero size makes the product 0 and ends
  // the call below.
  for (int32_t d = 0; d < count; ++d) {
    if (sizes[d] < 0) Raise(host_error::kBadHandle);
    elements = CheckedCount(elements, sizes[d], 0);
  }
  if (elements == 0) return;
  // All offsets zero: every element empty.
  const int64_t handleSize = CheckedCount(elements, kOffsetBytes, kOffsetBytes);
  if (handleSize > kLargestCount - 1) Raise(host_error::kBadHandle);
  ScopedHandle contents(bridge::HostNewHandle(handleSize));
  if (!contents) Raise(ERR_CONVERSION, "Error creating handle for text wave clear.");
  std::memset(*contents.Get(), 0, static_cast<size_t>(handleSize));
  SendTextContents(wave, contents.Get(), "Error clearing text wave.");
}

void SetTextWaveFromList(WaveHandle wave, std::span<const std::string> strings) {
  SetTextContentsFrom(wave, strings);
}

void SetTextWaveFromList(WaveHandle wave, std::span<const std::string_view> strings) {
  SetTextContentsFrom(wave, strings);
}

}  // namespace zep
