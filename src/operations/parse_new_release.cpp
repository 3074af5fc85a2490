// JSONZEP_New, JSONZEP_Parse and JSONZEP_Release: documents come into the store and leave it.
#include <utility>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "json/reading/depth_limited_parser.h"
#include "operations/bodies.h"

namespace zep {
namespace {

// A new document is reached only through the id in V_Value. When the host will not take it,
// nobody could name the document but /A, so it goes again; its id stays used.
void HandOutNewId(DocumentStore& store, std::size_t slot) {
  try {
    SetNumericOutput("V_Value", static_cast<double>(store.IdAt(slot)));
  } catch (...) {
    store.ReleaseDocument(slot);
    throw;
  }
}

}  // namespace

void BodyNew(DocumentStore& store, NewRecord&) { HandOutNewId(store, store.AllocateDocument()); }

void BodyParse(DocumentStore& store, ParseRecord& record) {
  Require(record.jsonStr.Given(), "json string not specified.");
  if (record.jsonStr.value == nullptr) {
    Raise(host_error::kNullString, "string parameter is null.");
  }
  // The id is issued before the text is read: a failed parse leaves a null document
  // behind under that id, and the next document gets the following one.
  const std::size_t slot = store.AllocateDocument();
  try {
    // The document is built in its own memory. Read where the host holds it: a copy would
    // double the memory of a large text.
    const ArenaScope scope(store.ArenaAt(slot));
    ParsedDocument parsed = ParseDocument(HandleToView(record.jsonStr.value));
    store.PutDocument(slot, std::move(parsed.value), parsed.depth);
  } catch (...) {
    // What the text left behind goes at once, without a walk.
    store.RenewDocumentMemory(slot);
    throw;
  }
  HandOutNewId(store, slot);
}

void BodyRelease(DocumentStore& store, ReleaseRecord& record) {
  const bool idGiven = record.jsonId.ValueGiven();
  if (record.all.given != 0) {
    Require(!idGiven, "When /A flag is specified no jsonID specification is required.");
    store.ReleaseAllDocuments();
    return;
  }
  Require(idGiven, "jsonID not specified.");
  store.ReleaseDocument(store.FindDocument(record.jsonId.value));
}

}  // namespace zep
