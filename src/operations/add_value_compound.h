// The value flags of JSONZEP_AddValue that add more than one scalar: a whole wave as
// nested arrays, a copy of a stored document, empty objects. Each runs after the target
// has been resolved and the significance read, makes all of its checks, and only then
// changes the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/records.h"
#include "operations/add_value_target.h"
#include "store/document_store.h"

namespace zep {

void AddWave(AddTarget& target, WaveHandle wave, int32_t significance);
void AddJoinedDocument(DocumentStore& store, std::size_t slot, AddTarget& target, double childId);
void AddEmptyObjects(AddTarget& target, const NumberParam& count);

}  // namespace zep
