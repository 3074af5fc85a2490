// The bodies of the operations. Each runs in an operation scope that holds the
// locks of the documents it finds, called by its runner; each reports failure only by raising
// OrvanException.
#pragma once

#include "abi/records.h"
#include "store/document_store.h"

namespace zep {

void BodyAddValue(DocumentStore& store, AddValueRecord& record);
void BodyGetValue(DocumentStore& store, GetValueRecord& record);
void BodyGetKeys(DocumentStore& store, GetKeysRecord& record);
void BodyNew(DocumentStore& store, NewRecord& record);
void BodyRelease(DocumentStore& store, ReleaseRecord& record);
void BodyRemove(DocumentStore& store, PathRecord& record);
void BodyGetType(DocumentStore& store, PathRecord& record);
void BodyGetArraySize(DocumentStore& store, PathRecord& record);
void BodyGetMaxArraySize(DocumentStore& store, GetMaxArraySizeRecord& record);
void BodyDump(DocumentStore& store, DumpRecord& record);
void BodyParse(DocumentStore& store, ParseRecord& record);
void BodyAddTree(DocumentStore& store, AddTreeRecord& record);
void BodyVersion(DocumentStore& store, VersionRecord& record);

}  // namespace zep
