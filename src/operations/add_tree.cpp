// JSONZEP_AddTree: an empty object or array at a path, with the missing levels created.
#include <string>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/create_along_path.h"
#include "store/paths.h"

namespace zep {

// Reads the path, finds the document and checks the type code before CreateAlongPath runs, so a
// bad parameter is refused before any level is created.
void BodyAddTree(DocumentStore& store, AddTreeRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given() && record.type.Given(),
          "Either jsonID, jsonPath or /T=type not specified.");
  const std::string path = PathText(record.jsonPath.value);
  const std::size_t slot = store.FindDocument(record.jsonId.value);
  // Stays in force to the end of the body, so the levels created below are built in this
  // document's memory.
  const ArenaScope scope(store.ArenaAt(slot));

  constexpr const char* kInvalidType = "Invalid type. Only object and array are structured types.";
  const int32_t code = NumberToInt32(record.type.value, kInvalidType);
  const auto kind = DocumentStore::KindOfTypeCode(code);
  // An empty kind differs from both values and is refused here too, so the dereference below is
  // sure to hold a kind.
  if (kind != JsonKind::object && kind != JsonKind::array) Raise(ERR_INVALID_TYPE, kInvalidType);

  CreateAlongPath(store, slot, path, *kind);
}

}  // namespace zep
