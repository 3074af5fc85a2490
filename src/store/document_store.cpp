#include "store/document_store.h"

#include <array>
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
  std::size_t slot = 0;
  while (slot < slots_.size() && slots_[slot].inUse) ++slot;
  if (slot == slots_.size()) slots_.emplace_back();

  lastId_ = lastId_ == kLastIdBeforeWrap ? 0 : lastId_ + 1;
  DocumentSlot& s = slots_[slot];
  s.id = lastId_;
  s.document = nullptr;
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
  // Freed slots carry id 0; they are passed over, so that after the counter has wrapped a
  // live document 0 stays reachable behind a lower freed slot.
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot].inUse && slots_[slot].id == id) return slot;
  }
  Raise(ERR_INVALID_JSON_ID, "Invalid JSON id: {}", jsonId);
}

void DocumentStore::ReleaseDocument(std::size_t slot) {
  DocumentSlot& s = slots_[slot];
  s.id = 0;
  s.document = nullptr;
  s.depthBound = 0;
  s.inUse = false;
}

void DocumentStore::ReleaseAllDocuments() {
  for (DocumentSlot& s : slots_) s.document = nullptr;
  slots_.clear();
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
