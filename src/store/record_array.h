// The records of the store's slots, made in blocks of 64 that never move: each record stays
// where it was made while slots are added, and no record is a heap block of its own, so a
// small document costs its record and nothing beside it. Callers hold the store's registry
// lock; a record found through it is used without.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "store/document_record.h"

namespace zep {

class RecordArray {
 public:
  std::size_t Size() const noexcept { return size_; }
  DocumentRecord& At(std::size_t slot) const noexcept {
    return blocks_[slot / kPerBlock][slot % kPerBlock];
  }
  // Makes the record that Append gives next. Raises std::bad_alloc, and then the records are
  // as they were.
  void ReserveOneMore() {
    if (size_ < blocks_.size() * kPerBlock) return;
    auto block = std::make_unique<DocumentRecord[]>(kPerBlock);
    blocks_.push_back(std::move(block));
  }
  // One record more, made by ReserveOneMore.
  DocumentRecord& Append() noexcept { return At(size_++); }

 private:
  static constexpr std::size_t kPerBlock = 64;
  // Each record starts a cache line (its lock's): a block of records is an over-aligned heap
  // block, which operator new gives as such.

  std::vector<std::unique_ptr<DocumentRecord[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace zep
