// One stored document with what belongs to it alone: its lock, its memory, its nesting bound
// and its id. The store keeps each record at one address from its creation to the unloading
// of the module, so that a thread working on a document never sees it move while others add
// slots; the document's memory lives in the record, so a small document costs no heap block
// beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/json.h"
#include "json/lifetime/forget_value.h"
#include "json/lifetime/fresh_memory.h"
#include "json/memory/document_arena.h"
#include "store/lock/document_lock.h"

namespace zep {

// How an operation uses the documents it finds: reading operations share a document's lock,
// changing ones hold it alone.
enum class DocumentAccess : uint8_t { kShared, kAlone };

// A record starts a cache line of its own: the line of its lock, which every operation on the
// document reads, holds nothing but the record's own first members. Packed against whatever
// the heap put before it, another thread's writes there would take the line from every
// reader of the document on each write (seen as readers beside a writer losing half their
// speed on some runs and not others).
inline constexpr std::size_t kRecordAlignment = 64;

struct alignas(kRecordAlignment) DocumentRecord {
  // Readers share it; a writer, a release and the parse that fills a new document hold it
  // alone. Held from the moment an operation finds the document until the operation ends.
  DocumentLock lock;
  // Every block of the document's values comes from `arena`: the document is built and
  // changed under an ArenaScope of it, and dropping the document resets the arena and
  // forgets the tree, whose destructor never runs.
  Json document;
  // Written only under both the store's registry lock and this record's lock, so either lock
  // is enough to read them.
  uint64_t id = 0;
  // At least the document's nesting depth (never above kMaxNestingDepth): exact after a
  // parse, the limit once the document has been handed out for changing.
  uint32_t depthBound = 0;
  bool inUse = false;
  // Last: it is aligned to 16 bytes, so the smaller members above pack together before it.
  DocumentArena arena;

  // A new record holds a null document, an unlocked lock and empty memory, which allocate
  // nothing; the exception check cannot see through the library's constructor of the null
  // value.
  DocumentRecord() = default;  // NOLINT(bugprone-exception-escape)
  DocumentRecord(const DocumentRecord&) = delete;
  DocumentRecord& operator=(const DocumentRecord&) = delete;
  ~DocumentRecord() { DropDocument(); }

  // The document goes with its memory, without a walk of its tree; the record is left with
  // a null document in memory as new.
  void DropDocument() noexcept {
    ForgetValue(document);
    arena.Reset();
  }

  // Asked as a changing operation ends, holding the document alone: a document whose memory
  // holds more idle than live (json/lifetime/fresh_memory.h) moves into fresh memory, or stays as
  // it is when that fails.
  bool MemoryWantsMove() const noexcept { return arena.IdleOutgrowsLive(); }
  void MoveIntoFreshMemory() noexcept { zep::MoveIntoFreshMemory(document, arena); }

  // A shared hold is given back with the token its taking returned (an exclusive one's is
  // empty), on whatever thread.
  DocumentLock::ReadToken Lock(DocumentAccess access) noexcept {
    if (access == DocumentAccess::kShared) return lock.LockShared();
    lock.Lock();
    return {};
  }
  // Gives up instead of waiting; when `soon`, a reader first waits as long as it would spin
  // for a writer.
  bool TryLock(DocumentAccess access, DocumentLock::ReadToken& token, bool soon = false) noexcept {
    token = {};
    if (access == DocumentAccess::kAlone) return lock.TryLock();
    return soon ? lock.TryLockSharedSoon(token) : lock.TryLockShared(token);
  }
  void Unlock(DocumentAccess access, DocumentLock::ReadToken token) noexcept {
    if (access == DocumentAccess::kShared) {
      lock.UnlockShared(token);
    } else {
      lock.Unlock();
    }
  }
};

}  // namespace zep
