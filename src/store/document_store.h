// The one process-wide registry of JSON documents, keyed by the jsonID it issues. It also
// holds the module's only lock, under which the runner runs every operation body, and the
// quiet setting of the body that is running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/document_arena.h"
#include "json/json.h"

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

struct DocumentSlot {
  bool inUse = false;
  // Every block of the document's values comes from `arena`, which the slot owns: releasing
  // the document drops the arena and forgets the tree, whose destructor never runs.
  Json document;
  DocumentArena* arena = nullptr;
  uint64_t id = 0;
  // At least the document's nesting depth: exact after a parse, the limit once the document
  // has been handed out for changing.
  std::size_t depthBound = 0;
};

class DocumentStore {
 public:
  // The single store, created on first use under guarded one-time initialisation.
  static DocumentStore& Instance();

  // Issues the next jsonID for a new null document; returns its slot index. A freed slot is
  // reused before the slot array grows (the one freed last first), but never its id.
  std::size_t AllocateDocument();
  // The slot of the live document with this id, as the user passed it; raises otherwise.
  std::size_t FindDocument(double jsonId) const;
  // For changing the document in place, under an ArenaScope of ArenaAt(slot) (debug builds
  // check it). Whoever changes it may deepen it, so from here on the document counts as
  // possibly as deep as the limit allows.
  Json& DocumentAt(std::size_t slot) {
    RequireCurrentArena(slot);
    slots_[slot].depthBound = kMaxNestingDepth;
    return slots_[slot].document;
  }
  const Json& DocumentAt(std::size_t slot) const { return slots_[slot].document; }
  std::size_t DepthBound(std::size_t slot) const { return slots_[slot].depthBound; }
  // The memory of the document in `slot`: whatever builds or changes its values does so
  // under an ArenaScope of it.
  DocumentArena* ArenaAt(std::size_t slot) const { return slots_[slot].arena; }
  // Stores a document whose exact nesting depth is known (a parse result), built under the
  // scope of ArenaAt(slot).
  void PutDocument(std::size_t slot, Json document, std::size_t depth) {
    RequireCurrentArena(slot);
    slots_[slot].document = std::move(document);
    slots_[slot].depthBound = depth;
  }
  // Makes the document of `slot` null in fresh memory, dropping whatever its memory held (the
  // values a failed parse left there); with no memory to be had, the old memory stays.
  void RenewDocumentMemory(std::size_t slot) noexcept;
  uint64_t IdAt(std::size_t slot) const { return slots_[slot].id; }
  // For test harnesses that compare every live document before and after a call.
  std::size_t SlotCount() const { return slots_.size(); }
  bool InUseAt(std::size_t slot) const { return slots_[slot].inUse; }
  void ReleaseDocument(std::size_t slot);
  void ReleaseAllDocuments();

  static std::optional<JsonTypeCode> TypeCodeOf(JsonKind kind);
  static std::optional<JsonKind> KindOfTypeCode(int32_t code);

  std::recursive_mutex& Mutex() { return mutex_; }
  bool Quiet() const { return quiet_; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // The highest id the counter issues before it wraps to 0.
  static constexpr uint64_t kLastIdBeforeWrap = 9007199254740992ULL;  // 2^53

  // For tests: sets the id counter, so that wrapping can be shown without 2^53 documents.
  void SetLastIdForTesting(uint64_t lastId) { lastId_ = lastId; }

  DocumentStore() = default;
  ~DocumentStore() { ReleaseAllDocuments(); }
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

 private:
  // Debug builds abort unless the slot's arena is the current one.
  void RequireCurrentArena(std::size_t slot) const noexcept;
  static void DropDocument(DocumentSlot& slot) noexcept;

  bool quiet_ = false;
  uint64_t lastId_ = 0;
  std::recursive_mutex mutex_;
  std::vector<DocumentSlot> slots_;
  // Both keep lookups and allocations in constant time however many documents are open.
  // An id names more than one live slot only once the counter has wrapped while a
  // document outlived 2^53 others; the lowest such slot answers, as a scan would find it.
  std::unordered_multimap<uint64_t, std::size_t> slotOfId_;
  std::vector<std::size_t> freeSlots_;
};

}  // namespace zep
