// What one operation holds while it runs on a thread: how it uses documents, its /Q setting,
// and the locks of the documents it has found. The runner makes one around every body; the
// store takes document locks into it as the body finds its documents, and every lock is given
// back when the scope ends, however the body ended. Nothing in it is shared between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "store/document_record.h"

namespace zep {

// A document an operation has locked, with what is needed to lock it again. Filled in as a
// whole whenever one is kept; the scope's array of them is left unset until then, which
// every operation's start would otherwise pay for.
struct HeldDocument {
  std::size_t slot;
  DocumentRecord* record;
  DocumentAccess access;
  uint64_t id;
  // The jsonID as the user gave it, for the message should the document be gone on a relock.
  double userId;
  // What gives the lock back, recorded as it was taken.
  DocumentLock::ReadToken token;
  // Read under the lock of an operation further out on this thread (one that a host request
  // of it ran), which gives the lock back itself: taking it again could wait for a writer
  // that waits for that outer operation.
  bool borrowed;
};

class OperationScope {
 public:
  // No operation touches more than two documents (a target and the document joined into it).
  static constexpr std::size_t kMostDocuments = 2;

  OperationScope(DocumentAccess access, bool quiet) noexcept;
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

  // The scope of the operation running on this thread; null outside every operation (unit
  // tests that call the store directly), where nothing is locked.
  static OperationScope* Current() noexcept;

  DocumentAccess Access() const { return access_; }
  bool Quiet() const { return quiet_; }

  // Locks the record and keeps it if it still holds the live document `id`; otherwise gives
  // the lock back at once and answers false (the document was released meanwhile).
  bool Take(std::size_t slot, DocumentRecord& record, uint64_t id, DocumentAccess access,
            double userId);
  // As Take, but gives up instead of waiting when another thread holds the lock; when
  // `soon`, a reader first waits as long as it would spin for a writer.
  enum class TryResult : uint8_t { kTaken, kBusy, kGone };
  TryResult TryTake(std::size_t slot, DocumentRecord& record, uint64_t id, DocumentAccess access,
                    double userId, bool soon = false);
  // Keeps a record this thread has locked already (a new document being filled).
  void Keep(const HeldDocument& held) noexcept;
  // Gives back the lock of one held document, unless it was borrowed.
  static void GiveBack(const HeldDocument& held) noexcept;
  // Unlocks every document and forgets it, keeping their descriptions for a relock.
  std::size_t DropAll(std::array<HeldDocument, kMostDocuments>& dropped) noexcept;

  std::size_t HeldCount() const { return heldCount_; }
  const HeldDocument& HeldAt(std::size_t index) const { return held_[index]; }
  std::optional<std::size_t> HeldSlotWithId(uint64_t id) const;
  DocumentRecord* HeldRecordAt(std::size_t slot) const;
  // Whether an operation further out on this thread holds the record.
  bool OuterHolds(const DocumentRecord& record) const;

  // After this the operation finds only documents it holds: every other id is answered as
  // unknown. A two-document operation closes its scope once it has locked both documents.
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }

 private:
  // What a document about to be locked is held as (borrowed when an outer operation on this
  // thread reads it already); raises when the operation holds its most documents.
  HeldDocument ToHold(std::size_t slot, DocumentRecord& record, uint64_t id, DocumentAccess access,
                      double userId) const;

  // Gives back a document held alone, first moving it into fresh memory when its memory
  // wants that (DocumentRecord::MemoryWantsMove) and no operation further out holds it. Out
  // of line, so that a scope's end keeps the few registers the giving back of locks needs.
  [[gnu::noinline]] void EndChange(const HeldDocument& held) const noexcept;

  DocumentAccess access_;
  bool quiet_;
  bool closed_ = false;
  std::size_t heldCount_ = 0;
  std::array<HeldDocument, kMostDocuments> held_;
  OperationScope* outer_;
};

}  // namespace zep
