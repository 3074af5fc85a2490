#include "operations/path_parameter.h"

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "store/paths.h"

namespace zep {

void RequirePathHandle(Handle pathHandle) {
  if (pathHandle == nullptr) {
    Raise(host_error::kNullString, "string parameter for path is null.");
  }
}

std::string PathText(Handle pathHandle) {
  RequirePathHandle(pathHandle);
  return HandleToString(pathHandle);
}

const Json& ResolvePath(const DocumentStore& store, double jsonId, Handle pathHandle) {
  RequirePathHandle(pathHandle);
  // The host's bytes are read in place: nothing here calls the host, which could move them,
  // before the walk is done.
  const std::string_view path = HandleToView(pathHandle);
  return ParseAndCheckPath(store.DocumentAt(store.FindDocument(jsonId)), path);
}

}  // namespace zep
