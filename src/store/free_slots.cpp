#include "store/free_slots.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace zep {
namespace {

constexpr std::size_t kBits = 64;
// 64-bit slot numbers need at most eleven levels of 64-bit words.
constexpr std::size_t kMostLevels = 11;

constexpr std::size_t WordsFor(std::size_t bits) { return (bits + kBits - 1) / kBits; }
constexpr uint64_t BitOf(std::size_t index) { return uint64_t{1} << (index % kBits); }

}  // namespace

void FreeSlots::Reserve(std::size_t slots) {
  std::array<std::size_t, kMostLevels> words{};
  std::size_t levelCount = 0;
  for (std::size_t n = std::max(WordsFor(slots), std::size_t{1});; n = WordsFor(n)) {
    words[levelCount++] = n;
    if (n == 1) break;
  }
  // Every allocation first, each level growing by doubling; nothing changes before all of
  // them have been made.
  std::array<std::vector<uint64_t>, kMostLevels> added;
  for (std::size_t k = 0; k < levelCount; ++k) {
    if (k < levels_.size()) {
      if (levels_[k].capacity() < words[k]) {
        levels_[k].reserve(std::max(words[k], 2 * levels_[k].capacity()));
      }
    } else {
      added[k].reserve(words[k]);
    }
  }
  levels_.reserve(levelCount);
  const std::size_t kept = levels_.size();
  for (std::size_t k = 0; k < levelCount; ++k) {
    if (k >= kept) levels_.push_back(std::move(added[k]));
    levels_[k].resize(std::max(levels_[k].size(), words[k]));
    if (k < kept || k == 0) continue;
    // A new level above: a bit for each word below that holds a free slot.
    for (std::size_t w = 0; w < levels_[k - 1].size(); ++w) {
      if (levels_[k - 1][w] != 0) levels_[k][w / kBits] |= BitOf(w);
    }
  }
}

void FreeSlots::Add(std::size_t slot) noexcept {
  std::size_t index = slot;
  for (std::vector<uint64_t>& level : levels_) {
    uint64_t& word = level[index / kBits];
    const bool hadFree = word != 0;
    word |= BitOf(index);
    if (hadFree) return;  // the levels above know of this word already
    index /= kBits;
  }
}

std::size_t FreeSlots::TakeLowest() noexcept {
  std::size_t index = 0;
  for (std::size_t k = levels_.size(); k-- > 0;) {
    index = index * kBits + static_cast<std::size_t>(std::countr_zero(levels_[k][index]));
  }
  const std::size_t slot = index;
  for (std::vector<uint64_t>& level : levels_) {
    uint64_t& word = level[index / kBits];
    word &= ~BitOf(index);
    if (word != 0) break;  // the word still holds a free slot: the levels above stay
    index /= kBits;
  }
  return slot;
}

}  // namespace zep
