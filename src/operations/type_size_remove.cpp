// JSONZEP_GetType, JSONZEP_GetArraySize and JSONZEP_Remove: one element of a document,
// named by jsonID and jsonPath.
#include <string>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "json/lifetime/take_apart.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/paths.h"

namespace zep {

void BodyGetType(DocumentStore& store, PathRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given(), "jsonID or jsonPath not specified.");
  const Json& element = ResolvePath(store, record.jsonId.value, record.jsonPath.value);
  const auto code = DocumentStore::TypeCodeOf(element.type());
  if (!code) {
    Raise(ERR_INVALID_TYPE, "Type of referenced object not known to this ZEP: {}",
          element.type_name());
  }
  SetNumericOutput("V_Value", static_cast<double>(*code));
}

void BodyGetArraySize(DocumentStore& store, PathRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given(), "jsonID or jsonPath not specified.");
  const Json& element = ResolvePath(store, record.jsonId.value, record.jsonPath.value);
  if (!element.is_array()) Raise(ERR_INVALID_TYPE, "Type of referenced object must be array.");
  SetNumericOutput("V_Value", static_cast<double>(element.size()));
}

void BodyRemove(DocumentStore& store, PathRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given(),
          "Either jsonID or jsonPath not specified.");
  const std::string path = PathText(record.jsonPath.value);
  const std::size_t slot = store.FindDocument(record.jsonId.value);
  const ArenaScope scope(store.ArenaAt(slot));
  Json& document = store.DocumentAt(slot);

  // The empty path empties the document; it keeps its id.
  if (path.empty()) {
    ReplaceValue(document, Json());
    return;
  }

  // The element itself must exist by the library's rules; the walk that finds it passes its
  // parent on the way.
  Json& parent = *ParseAndCheckPathWithParent(document, path).parent;
  const ParentAndLast split = SplitParentAndLast(path);
  try {
    // The element is taken apart before it goes: the library would allocate to destroy it.
    if (parent.is_array()) {
      const std::size_t index = ArrayIndexOf(parent, split.last);
      if (index < parent.size()) TakeApart(parent[index]);
      parent.erase(index);
    } else if (parent.is_object()) {
      const auto member = parent.find(std::string_view(split.last));
      if (member != parent.end()) TakeApart(*member);
      parent.erase(std::string_view(split.last));
    } else {
      Raise(ERR_INVALID_TYPE,
            "Parent object of referenced member must either be an array or object {}",
            split.parent);
    }
  } catch (const Json::type_error& e) {
    Raise(ERR_INVALID_TYPE, "Cannot delete a null value: {}", e);
  }
}

}  // namespace zep
