#include "store/document_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "abi/orvan_exception.h"
#include "common/number_conversions.h"
#include "json/memory/spare_blocks.h"

namespace zep {
namespace {

struct TypeRow {
  JsonKind kind;
  JsonTypeCode code;
};

// The order matters: KindOfTypeCode takes the first row with a code, so 2 means the
// signed-integer kind.
constexpr std::array<TypeRow, 9> kTypeTable{{
    {JsonKind::object, kTypeObject},
    {JsonKind::array, kTypeArray},
    {JsonKind::number_integer, kTypeNumber},
    {JsonKind::number_unsigned, kTypeNumber},
    {JsonKind::number_float, kTypeNumber},
    {JsonKind::string, kTypeString},
    {JsonKind::boolean, kTypeBoolean},
    {JsonKind::null, kTypeNull},
    {JsonKind::discarded, kTypeDiscarded},
}};

uint64_t IdOfUserNumber(double jsonId) {
  if (jsonId < 0) Raise(ERR_INVALID_JSON_ID, "Invalid JSON id: {}", jsonId);
  try {
    return NumberToUInt64(jsonId, {});
  } catch (const OrvanException& e) {
    // The message is composed only on this rare path, not on every lookup.
    Raise(e.Code(), "JSON id not in integer range: {}", jsonId);
  }
}

// Records are never freed while their store lives, so the pointer stays good; whether the
// record still holds the id is asked under its lock.
struct LastFound {
  const DocumentStore* store = nullptr;
  uint64_t id = 0;
  std::size_t slot = 0;
  DocumentRecord* record = nullptr;
};
thread_local LastFound tLastFound;

[[noreturn]] void RaiseUnknownId(double jsonId) {
  Raise(ERR_INVALID_JSON_ID, "Invalid JSON id: {}", jsonId);
}

}  // namespace

DocumentStore& DocumentStore::Instance() {
  static DocumentStore store;
  return store;
}

std::size_t DocumentStore::SlotCount() const {
  const std::lock_guard lock(registryMutex_);
  return records_.Size();
}

bool DocumentStore::Quiet() const {
  const OperationScope* scope = OperationScope::Current();
  return scope != nullptr && scope->Quiet();
}

std::optional<DocumentStore::Found> DocumentStore::LookUp(uint64_t id) const {
  const std::lock_guard lock(registryMutex_);
  // Only a record in use that holds the id answers, so a freed slot, whose id reads 0, never
  // hides a live document 0 after the counter has wrapped, nor does a slot whose new id is
  // not yet written (ReserveSlot's unpublished record), which nobody can name yet.
  const std::optional<std::size_t> lowest = slotOfId_.FindLowest(
      id, wrapped_.load(std::memory_order_relaxed), [this, id](std::size_t slot) {
        const DocumentRecord& record = records_.At(slot);
        return record.inUse && record.id == id;
      });
  if (!lowest) return std::nullopt;
  return Found{*lowest, &records_.At(*lowest)};
}

DocumentRecord& DocumentStore::RecordAt(std::size_t slot) const {
  if (const OperationScope* scope = OperationScope::Current()) {
    if (DocumentRecord* held = scope->HeldRecordAt(slot)) return *held;
  }
  const std::lock_guard lock(registryMutex_);
  return records_.At(slot);
}

DocumentStore::Found DocumentStore::ReserveSlot(uint64_t& id, bool lockRecord, bool& published) {
  const std::lock_guard lock(registryMutex_);
  id = lastId_ == kLastIdBeforeWrap ? 0 : lastId_ + 1;
  const bool append = freeSlots_.Empty();
  if (append && records_.Size() == IdIndex::kMostSlots) throw std::bad_alloc();
  // Whatever can fail for want of memory comes first, and nothing changes before all of it
  // has been made, so that a failed allocation leaves the store as it was: room in the
  // index, and for a new slot its record and its place among the free slots, so that
  // freeing it later cannot fail.
  slotOfId_.ReserveOneMore();
  if (append) {
    records_.ReserveOneMore();
    freeSlots_.Reserve(records_.Size() + 1);
  }
  const std::size_t slot = append ? records_.Size() : freeSlots_.TakeLowest();
  if (append) records_.Append();
  slotOfId_.Add(id, slot);
  lastId_ = id;
  // From now on two live documents may share an id, and only the registry knows the lowest.
  if (id == 0) wrapped_.store(true, std::memory_order_relaxed);
  DocumentRecord& record = records_.At(slot);
  // Usually nobody holds a free record, and the new document is published at once.
  DocumentLock::ReadToken none;
  published = !lockRecord || record.TryLock(DocumentAccess::kAlone, none);
  if (published) {
    record.id = id;
    record.inUse = true;
  }
  return Found{slot, &record};
}

std::size_t DocumentStore::AllocateDocument() {
  OperationScope* scope = OperationScope::Current();
  if (scope != nullptr && scope->HeldCount() == OperationScope::kMostDocuments) {
    Raise(ERR_ASSERTION, "ZEP Bug: an operation locks at most two documents.");
  }
  uint64_t id = 0;
  bool published = false;
  const Found found = ReserveSlot(id, scope != nullptr, published);
  DocumentRecord& record = *found.record;
  if (!published) {
    // A release that freed this slot is still destroying its old document under the
    // record's lock; waiting for it here, outside the registry lock, holds up nobody else.
    // No other thread can name the new id before the operation hands it out.
    record.Lock(DocumentAccess::kAlone);
    const std::lock_guard lock(registryMutex_);
    record.id = id;
    record.inUse = true;
  }
  // Whatever a release left in the record goes; its memory is as new.
  record.DropDocument();
  record.depthBound = 0;
  if (scope != nullptr) {
    scope->Keep(
        {found.slot, &record, DocumentAccess::kAlone, id, static_cast<double>(id), {}, false});
    tLastFound = {this, id, found.slot, &record};
  }
  return found.slot;
}

std::size_t DocumentStore::FindDocument(double jsonId) const {
  const uint64_t id = IdOfUserNumber(jsonId);
  OperationScope* scope = OperationScope::Current();
  if (scope == nullptr) {
    const std::optional<Found> found = LookUp(id);
    if (!found) RaiseUnknownId(jsonId);
    return found->slot;
  }
  if (const auto held = scope->HeldSlotWithId(id)) return *held;
  if (scope->Closed()) RaiseUnknownId(jsonId);
  if (scope->HeldCount() > 0) {
    // A second document: taken in the one order, and then only held ones are found.
    HoldSecondDocument(jsonId);
    if (const auto held = scope->HeldSlotWithId(id)) return *held;
    RaiseUnknownId(jsonId);
  }
  // The document this thread found last is tried first: it holds the id still if, once
  // locked, it says so, and then the registry is not asked at all. Never queued for: the
  // record may hold another document by now, whose operations are no concern here. A reader
  // waits for a writer as long as it would spin, so that readers beside a busy writer do not
  // all turn to the registry during each of its writes.
  LastFound& last = tLastFound;
  if (last.store == this && last.id == id && !wrapped_.load(std::memory_order_relaxed) &&
      scope->TryTake(last.slot, *last.record, id, scope->Access(), jsonId, /*soon=*/true) ==
          OperationScope::TryResult::kTaken) {
    return last.slot;
  }
  const std::optional<Found> found = LookUp(id);
  // A document released between the look-up and the lock is gone for this operation too.
  if (!found || !scope->Take(found->slot, *found->record, id, scope->Access(), jsonId)) {
    RaiseUnknownId(jsonId);
  }
  last = {this, id, found->slot, found->record};
  return found->slot;
}

void DocumentStore::HoldSecondDocument(double otherId) const {
  OperationScope* scope = OperationScope::Current();
  if (scope == nullptr || scope->Closed()) return;
  uint64_t id = 0;
  try {
    id = IdOfUserNumber(otherId);
  } catch (const OrvanException&) {
    // Reported by the operation's own FindDocument of this id, in its turn.
    scope->Close();
    return;
  }
  if (!scope->HeldSlotWithId(id)) {
    if (const std::optional<Found> found = LookUp(id)) TakeInOrder(*scope, *found, id, otherId);
  }
  scope->Close();
}

// Documents are locked in ascending slot order by every operation that locks two, so no two
// operations wait for each other. The second document is only read.
void DocumentStore::TakeInOrder(OperationScope& scope, const Found& other, uint64_t otherId,
                                double otherUserId) const {
  const HeldDocument first = scope.HeldAt(0);
  if (other.slot > first.slot) {
    scope.Take(other.slot, *other.record, otherId, DocumentAccess::kShared, otherUserId);
    return;
  }
  if (scope.TryTake(other.slot, *other.record, otherId, DocumentAccess::kShared, otherUserId) !=
      OperationScope::TryResult::kBusy) {
    return;
  }
  // Waiting with the first lock held could close a circle with an operation that holds the
  // other and waits for the first: both are taken again, in order. The first may have been
  // released meanwhile; the operation then fails as it would have, run after the release.
  std::array<HeldDocument, OperationScope::kMostDocuments> dropped;
  scope.DropAll(dropped);
  scope.Take(other.slot, *other.record, otherId, DocumentAccess::kShared, otherUserId);
  if (!scope.Take(first.slot, *first.record, first.id, first.access, first.userId)) {
    RaiseUnknownId(first.userId);
  }
}

void DocumentStore::FreeRecord(std::size_t slot, DocumentRecord& record) {
  const std::lock_guard lock(registryMutex_);
  // Room for every slot was reserved as slots were added: nothing here can fail.
  freeSlots_.Add(slot);
  slotOfId_.Remove(record.id, slot);
  record.id = 0;
  record.inUse = false;
}

void DocumentStore::ReleaseDocument(std::size_t slot) {
  DocumentRecord& record = RecordAt(slot);
  FreeRecord(slot, record);
  // Dropped outside the registry lock, still under the document's own: the tree goes with
  // its memory, without a walk.
  record.DropDocument();
  record.depthBound = 0;
}

void DocumentStore::ReleaseAllDocuments() {
  const std::size_t count = SlotCount();
  for (std::size_t slot = 0; slot < count; ++slot) {
    DocumentRecord* record = nullptr;
    {
      const std::lock_guard lock(registryMutex_);
      record = &records_.At(slot);
    }
    // Waits for the operations in flight on this document; one lock at a time, so that
    // nothing waits for this release while it waits.
    record->lock.Lock();
    if (record->inUse) {
      FreeRecord(slot, *record);
      record->DropDocument();
      record->depthBound = 0;
    }
    record->lock.Unlock();
  }
  // What the released documents' memory was kept for is gone with them: back to the heap.
  spare_blocks::GiveAllBack();
}

void DocumentStore::RenewDocumentMemory(std::size_t slot) noexcept {
  RecordAt(slot).DropDocument();
}

void DocumentStore::RequireCurrentArena([[maybe_unused]] const DocumentRecord& record) noexcept {
#ifndef NDEBUG
  if (CurrentArena() != &record.arena) {
    std::fprintf(stderr, "JSON ZEP: document %llu changed outside the scope of its memory\n",
                 static_cast<unsigned long long>(record.id));
    std::fflush(stderr);
    std::abort();
  }
#endif
}

std::optional<JsonTypeCode> DocumentStore::TypeCodeOf(JsonKind kind) {
  for (const TypeRow& row : kTypeTable) {
    if (row.kind == kind) return row.code;
  }
  return std::nullopt;
}

std::optional<JsonKind> DocumentStore::KindOfTypeCode(int32_t code) {
  for (const TypeRow& row : kTypeTable) {
    if (row.code == code) return row.kind;
  }
  return std::nullopt;
}

}  // namespace zep
