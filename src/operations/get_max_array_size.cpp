// Placeholder until this operation is built: it refuses to run.
#include "frame/orvan_exception.h"
#include "operations/bodies.h"

namespace zep {

void BodyGetMaxArraySize(DocumentStore&, GetMaxArraySizeRecord&) { Raise(ERR_ASSERTION, "ZEP Bug: operation not built yet"); }

}  // namespace zep
