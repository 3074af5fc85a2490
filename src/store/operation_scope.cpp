/*
 * Tracks the document locks of the operations running on a thread. Scopes form a stack per thread,
 * linked through `outer_` with the innermost in `tCurrentScope`, so they must end in the reverse
 * order of their making. Taking a document first decides whether an outer scope's lock can be
 * borrowed, locks the record if not, then checks that it still holds the wanted document before
 * keeping it. The destructor and `DropAll` empty the same array from its end.
 */
#include "store/operation_scope.h"

#include "abi/orvan_exception.h"

namespace zep {
namespace {

thread_local OperationScope* tCurrentScope = nullptr;

// Meaningful only under the record's lock: while a thread waited for it, the record may have been
// emptied or given to another document, which the differing id reveals.
bool StillNames(const DocumentRecord& record, uint64_t id) {
  return record.inUse && record.id == id;
}

}  // namespace

OperationScope::OperationScope(DocumentAccess access, bool quiet) noexcept
    : access_(access), quiet_(quiet), outer_(tCurrentScope) {
  tCurrentScope = this;
}

OperationScope::~OperationScope() {
  // In the reverse order of locking, as locks are usually given back.
  while (heldCount_ > 0) {
    const HeldDocument& held = held_[--heldCount_];
    if (held.access == DocumentAccess::kAlone) {
      EndChange(held);
    } else {
      GiveBack(held);
    }
  }
  tCurrentScope = outer_;
}

void OperationScope::EndChange(const HeldDocument& held) const noexcept {
  // Whatever the operation changed is done with; an operation further out on this thread
  // that holds the document may still point into its values.
  if (held.record->MemoryWantsMove() && StillNames(*held.record, held.id) &&
      !OuterHolds(*held.record)) {
    held.record->MoveIntoFreshMemory();
  }
  // Only shared holds are ever borrowed (ToHold): this lock is the operation's own.
  held.record->Unlock(DocumentAccess::kAlone, held.token);
}

OperationScope* OperationScope::Current() noexcept { return tCurrentScope; }

HeldDocument OperationScope::ToHold(std::size_t slot, DocumentRecord& record, uint64_t id,
                                    DocumentAccess access, double userId) const {
  // Checked before any lock is taken, so raising here leaves nothing to give back and `Keep` stays
  // within the array.
  if (heldCount_ == kMostDocuments)
    Raise(ERR_ASSERTION, "ZEP Bug: an operation locks at most two documents.");
  HeldDocument held{slot, &record, access, id, userId, {}, false};
  // An outer hold of either kind will do, since `OuterHolds` ignores the access. A borrowed hold's
  // token stays empty and is never passed to `Unlock`.
  held.borrowed = access == DocumentAccess::kShared && OuterHolds(record);
  return held;
}

bool OperationScope::Take(std::size_t slot, DocumentRecord& record, uint64_t id,
                          DocumentAccess access, double userId) {
  HeldDocument held = ToHold(slot, record, id, access, userId);
  if (!held.borrowed) held.token = record.Lock(access);
  if (!StillNames(record, id)) {
    GiveBack(held);
    return false;
  }
  Keep(held);
  return true;
}

OperationScope::TryResult OperationScope::TryTake(std::size_t slot, DocumentRecord& record,
                                                  uint64_t id, DocumentAccess access, double userId,
                                                  bool soon) {
  HeldDocument held = ToHold(slot, record, id, access, userId);
  // A borrowed document skips the attempt, so it is never reported busy.
  if (!held.borrowed && !record.TryLock(access, held.token, soon)) return TryResult::kBusy;
  if (!StillNames(record, id)) {
    GiveBack(held);
    return TryResult::kGone;
  }
  Keep(held);
  return TryResult::kTaken;
}

// Does not check for room: a caller that bypasses `ToHold` must have fewer than `kMostDocuments`
// held.
void OperationScope::Keep(const HeldDocument& held) noexcept { held_[heldCount_++] = held; }

void OperationScope::GiveBack(const HeldDocument& held) noexcept {
  if (!held.borrowed) held.record->Unlock(held.access, held.token);
}

bool OperationScope::OuterHolds(const DocumentRecord& record) const {
  for (const OperationScope* outer = outer_; outer != nullptr; outer = outer->outer_) {
    for (std::size_t i = 0; i < outer->heldCount_; ++i) {
      if (outer->held_[i].record == &record) return true;
    }
  }
  return false;
}

// Keeps the locking order for the relock: with two held, `dropped[1]` is filled, then
// `dropped[0]`, and 2 is returned. Entries from the count on are untouched, and the copied tokens
// are already spent.
std::size_t OperationScope::DropAll(std::array<HeldDocument, kMostDocuments>& dropped) noexcept {
  const std::size_t count = heldCount_;
  // In the reverse order of locking, as locks are usually given back.
  while (heldCount_ > 0) {
    HeldDocument& held = held_[--heldCount_];
    GiveBack(held);
    dropped[heldCount_] = held;
  }
  return count;
}

std::optional<std::size_t> OperationScope::HeldSlotWithId(uint64_t id) const {
  for (std::size_t i = 0; i < heldCount_; ++i) {
    // The hold outlasts a document released during the operation, so `inUse` keeps its id from
    // being found.
    if (held_[i].id == id && held_[i].record->inUse) return held_[i].slot;
  }
  return std::nullopt;
}

DocumentRecord* OperationScope::HeldRecordAt(std::size_t slot) const {
  for (std::size_t i = 0; i < heldCount_; ++i) {
    if (held_[i].slot == slot) return held_[i].record;
  }
  return nullptr;
}

}  // namespace zep
