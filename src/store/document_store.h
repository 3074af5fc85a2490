// The one process-wide registry of JSON documents, keyed by the jsonID it issues.
// Its registry lock guards the ids, the index and the free slots, and is held only to find,
// add or remove a slot; each document has a lock of its own (see document_record.h), which
// the store takes for the operation running on the calling thread (see operation_scope.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "json/json.h"
#include "store/document_record.h"
#include "store/free_slots.h"
#include "store/id_index.h"
#include "store/operation_scope.h"
#include "store/record_array.h"

namespace zep {

// Codes by which the host's procedures name JSON kinds.
enum JsonTypeCode : int32_t {
  kTypeObject = 0,
  kTypeArray = 1,
  kTypeNumber = 2,
  kTypeString = 3,
  kTypeBoolean = 4,
  kTypeNull = 5,
  kTypeDiscarded = 6,
};

class DocumentStore {
 public:
  // The single store, created on first use under guarded one-time initialisation.
  static DocumentStore& Instance();

  // Issues the next jsonID for a new null document; returns its slot index. The lowest free
  // slot is reused before the slot array grows, but never its id. Inside an operation the
  // new document is locked for that operation alone until it ends.
  std::size_t AllocateDocument();
  // The slot of the live document with this id, as the user passed it; raises otherwise.
  // Inside an operation the document is locked for it (shared or alone, as the operation
  // uses documents) and stays locked until the operation ends.
  std::size_t FindDocument(double jsonId) const;
  // For an operation that reads a second document beside the one it found: locks the live
  // document `otherId` names, shared, in the one order of all two-document operations
  // (ascending slot), and from then on the operation finds no other document. Raises nothing
  // for the other id (its own FindDocument reports it in its turn); raises the first
  // document's error should that one be released while its lock was given back to keep the
  // order. Call it before holding anything inside the first document.
  void HoldSecondDocument(double otherId) const;
  // For changing the document in place, under an ArenaScope of ArenaAt(slot) (debug builds
  // check it). Whoever changes it may deepen it, so from here on the document counts as
  // possibly as deep as the limit allows.
  Json& DocumentAt(std::size_t slot) {
    DocumentRecord& r = RecordAt(slot);
    RequireCurrentArena(r);
    r.depthBound = static_cast<uint32_t>(kMaxNestingDepth);
    return r.document;
  }
  const Json& DocumentAt(std::size_t slot) const { return RecordAt(slot).document; }
  std::size_t DepthBound(std::size_t slot) const { return RecordAt(slot).depthBound; }
  // The memory of the document in `slot`: whatever builds or changes its values does so
  // under an ArenaScope of it.
  DocumentArena* ArenaAt(std::size_t slot) const { return &RecordAt(slot).arena; }
  // Makes the document of `slot` null in memory as new, dropping whatever its memory held
  // (the values a failed parse left there).
  void RenewDocumentMemory(std::size_t slot) noexcept;
  // Stores a document whose exact nesting depth is known (a parse result), built under the
  // scope of ArenaAt(slot).
  void PutDocument(std::size_t slot, Json document, std::size_t depth) {
    DocumentRecord& r = RecordAt(slot);
    RequireCurrentArena(r);
    r.document = std::move(document);
    r.depthBound = static_cast<uint32_t>(depth);  // a parse result's, at most the limit
  }
  uint64_t IdAt(std::size_t slot) const { return RecordAt(slot).id; }
  // For test harnesses that compare every live document before and after a call.
  std::size_t SlotCount() const;
  bool InUseAt(std::size_t slot) const { return RecordAt(slot).inUse; }
  // Frees the slot of a document the calling operation holds alone.
  void ReleaseDocument(std::size_t slot);
  // Releases every document, each once the operations using it have ended. The slots stay
  // as free slots, so the next document takes slot 0 as in an emptied store.
  void ReleaseAllDocuments();

  static std::optional<JsonTypeCode> TypeCodeOf(JsonKind kind);
  static std::optional<JsonKind> KindOfTypeCode(int32_t code);

  // The /Q setting of the operation running on the calling thread.
  bool Quiet() const;

  // The highest id the counter issues before it wraps to 0.
  static constexpr uint64_t kLastIdBeforeWrap = 9007199254740992ULL;  // 2^53

  // For tests: sets the id counter, so that wrapping can be shown without 2^53 documents. Only
  // a wrap takes the counter back, so setting it lower while documents live counts as one:
  // their ids may be issued again.
  void SetLastIdForTesting(uint64_t lastId) {
    const std::lock_guard lock(registryMutex_);
    if (lastId < lastId_ && slotOfId_.Size() != 0) wrapped_.store(true, std::memory_order_relaxed);
    lastId_ = lastId;
  }

  DocumentStore() = default;
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

 private:
  struct Found {
    std::size_t slot;
    DocumentRecord* record;
  };
  // Debug builds abort unless the record's arena is the current one.
  static void RequireCurrentArena(const DocumentRecord& record) noexcept;
  // The lowest slot indexed under `id`, looked up under the registry lock.
  std::optional<Found> LookUp(uint64_t id) const;
  // The record of a slot: one the calling operation holds, else looked up.
  DocumentRecord& RecordAt(std::size_t slot) const;
  // Under the registry lock: the id is issued and the slot taken out of the free ones. The
  // record is locked alone too when `lockRecord` and nobody holds it; `published` then tells
  // that the record holds the new id.
  Found ReserveSlot(uint64_t& id, bool lockRecord, bool& published);
  // Marks a record free under the registry lock; its caller holds the record alone.
  void FreeRecord(std::size_t slot, DocumentRecord& record);
  void TakeInOrder(OperationScope& scope, const Found& other, uint64_t otherId,
                   double otherUserId) const;

  mutable std::mutex registryMutex_;
  uint64_t lastId_ = 0;
  // Whether the id counter has wrapped; set once, under the registry lock.
  std::atomic<bool> wrapped_{false};
  // The record of every slot, each where it was made.
  RecordArray records_;
  // Both keep lookups and allocations in constant time however many documents are open.
  // An id names more than one live slot only once the counter has wrapped while a
  // document outlived 2^53 others; the lowest such slot answers, as a scan would find it.
  IdIndex slotOfId_;
  FreeSlots freeSlots_;
};

}  // namespace zep
