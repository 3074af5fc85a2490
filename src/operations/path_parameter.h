// The jsonPath parameter of an operation: a host string handle, read here so that the store
// deals in path text alone.
#pragma once

#include <string>

#include "abi/host_abi.h"
#include "store/document_store.h"

namespace zep {

// A null jsonPath handle raises host code 185 "string parameter for path is null.".
void RequirePathHandle(Handle pathHandle);
// The text of a jsonPath parameter, after RequirePathHandle.
std::string PathText(Handle pathHandle);

// The element that `pathHandle` names in document `jsonId`, for reading; the path is read
// before the id is looked up. It is the stored element itself, not a copy: the caller holds
// the document's lock (shared with other readers) and must not change it.
const Json& ResolvePath(const DocumentStore& store, double jsonId, Handle pathHandle);

}  // namespace zep
