// Placeholder until this operation is built: it refuses to run.
#include "frame/orvan_exception.h"
#include "operations/bodies.h"

namespace zep {

void BodyRemove(DocumentStore&, PathRecord&) { Raise(ERR_ASSERTION, "ZEP Bug: operation not built yet"); }

void BodyGetType(DocumentStore&, PathRecord&) { Raise(ERR_ASSERTION, "ZEP Bug: operation not built yet"); }

void BodyGetArraySize(DocumentStore&, PathRecord&) { Raise(ERR_ASSERTION, "ZEP Bug: operation not built yet"); }

}  // namespace zep
