#include "store/document_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "abi/orvan_exception.h"
#include "common/number_conversions.h"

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

}  // namespace

DocumentStore& DocumentStore::Instance() {
  static DocumentStore store;
  return store;
}

std::size_t DocumentStore::AllocateDocument() {
  const uint64_t id = lastId_ == kLastIdBeforeWrap ? 0 : lastId_ + 1;
  const bool append = freeSlots_.empty();
  const std::size_t slot = append ? slots_.size() : freeSlots_.back();
  // Whatever can fail for want of memory comes first and is undone on failure, so that a
  // failed allocation leaves the store as it was.
  std::unique_ptr<DocumentArena, void (*)(DocumentArena*)> arena(DocumentArena::Create(),
                                                                 &DocumentArena::Drop);
  const auto entry = slotOfId_.emplace(id, slot);
  if (append) {
    try {
      slots_.emplace_back();
    } catch (...) {
      slotOfId_.erase(entry);
      throw;
    }
  } else {
    freeSlots_.pop_back();
  }

  lastId_ = id;
  DocumentSlot& s = slots_[slot];
  s.id = id;
  s.document = nullptr;
  s.arena = arena.release();
  s.depthBound = 0;
  s.inUse = true;
  return slot;
}

std::size_t DocumentStore::FindDocument(double jsonId) const {
  if (jsonId < 0) Raise(ERR_INVALID_JSON_ID, "Invalid JSON id: {}", jsonId);
  uint64_t id = 0;
  try {
    id = NumberToUInt64(jsonId, {});
  } catch (const OrvanException& e) {
    // The message is composed only on this rare path, not on every lookup.
    Raise(e.Code(), "JSON id not in integer range: {}", jsonId);
  }
  // Only live slots are indexed, so a freed slot, whose id reads 0, never hides a live
  // document 0 after the counter has wrapped.
  const auto [first, last] = slotOfId_.equal_range(id);
  if (first == last) Raise(ERR_INVALID_JSON_ID, "Invalid JSON id: {}", jsonId);
  std::size_t lowest = first->second;
  for (auto entry = std::next(first); entry != last; ++entry) {
    lowest = std::min(lowest, entry->second);
  }
  return lowest;
}

void DocumentStore::ReleaseDocument(std::size_t slot) {
  DocumentSlot& s = slots_[slot];
  // The one step that can fail for want of memory comes first and changes nothing if it
  // does, so that a failed release leaves the document where it was.
  freeSlots_.push_back(slot);
  const auto [first, last] = slotOfId_.equal_range(s.id);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second == slot) {
      slotOfId_.erase(entry);
      break;
    }
  }
  s.id = 0;
  DropDocument(s);
  s.depthBound = 0;
  s.inUse = false;
}

void DocumentStore::DropDocument(DocumentSlot& slot) noexcept {
  // The tree lies in the arena: it is forgotten, not destroyed, and goes with the arena.
  new (&slot.document) Json();
  DocumentArena::Drop(slot.arena);
  slot.arena = nullptr;
}

void DocumentStore::RenewDocumentMemory(std::size_t slot) noexcept {
  DocumentArena* fresh = nullptr;
  try {
    fresh = DocumentArena::Create();
  } catch (const std::bad_alloc&) {
    return;
  }
  DropDocument(slots_[slot]);
  slots_[slot].arena = fresh;
}

void DocumentStore::RequireCurrentArena([[maybe_unused]] std::size_t slot) const noexcept {
#ifndef NDEBUG
  if (CurrentArena() != slots_[slot].arena) {
    std::fprintf(stderr, "JSON ZEP: document %llu changed outside the scope of its memory\n",
                 static_cast<unsigned long long>(slots_[slot].id));
    std::fflush(stderr);
    std::abort();
  }
#endif
}

void DocumentStore::ReleaseAllDocuments() {
  for (DocumentSlot& s : slots_) DropDocument(s);
  slots_.clear();
  slotOfId_.clear();
  freeSlots_.clear();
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
