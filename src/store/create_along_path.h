// Adding an empty container at a path, with the missing levels on the way created as
// empty objects.
#pragma once

#include <cstddef>
#include <string_view>

#include "store/document_store.h"

namespace zep {

// Puts an empty container of `kind` (object or array) at `path` in the document of `slot`,
// unless something is there already, which is then left as it is. A null on the way (or
// at the root) is taken as an empty object. Inside an array only the first element of an
// empty array can be created, by the token 0. Raises OrvanException if the path cannot be
// followed or created; the document is then exactly as it was.
void CreateAlongPath(DocumentStore& store, std::size_t slot, std::string_view path, JsonKind kind);

}  // namespace zep
