// A copy of every live document in the module's store, for harnesses that must show that a
// failed call left the user's data exactly as it was.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "store/document_store.h"

namespace zeptest {

// Deep equality that also holds for a NaN stored as a floating-point number (the library's
// own comparison says NaN differs from itself) and tells 0.0 from -0.0.
inline bool SameJson(const zep::Json& a, const zep::Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case zep::JsonKind::object: {
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !SameJson(ia.value(), ib.value())) return false;
      }
      return true;
    }
    case zep::JsonKind::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameJson(a[i], b[i])) return false;
      }
      return true;
    }
    case zep::JsonKind::number_float: {
      return std::bit_cast<uint64_t>(a.get<double>()) == std::bit_cast<uint64_t>(b.get<double>());
    }
    default:
      return a == b;
  }
}

struct StoreSnapshot {
  std::vector<std::pair<uint64_t, zep::Json>> documents;  // id and a deep copy, in slot order

  static StoreSnapshot Take() {
    zep::DocumentStore& store = zep::DocumentStore::Instance();
    StoreSnapshot s;
    for (std::size_t slot = 0; slot < store.SlotCount(); ++slot) {
      if (store.InUseAt(slot))
        s.documents.emplace_back(store.IdAt(slot), std::as_const(store).DocumentAt(slot));
    }
    return s;
  }

  bool operator==(const StoreSnapshot& other) const {
    if (documents.size() != other.documents.size()) return false;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      if (documents[i].first != other.documents[i].first ||
          !SameJson(documents[i].second, other.documents[i].second))
        return false;
    }
    return true;
  }

  // JSONZEP_New and JSONZEP_Parse issue their id before anything can fail: a failed parse
  // leaves null behind under it (a refused V_Value releases the new document again). This is
  // `after` without one such document under an id that `before` does not hold.
  StoreSnapshot WithoutNewDocument(const StoreSnapshot& before, bool nullOnly) const {
    StoreSnapshot s = *this;
    for (auto it = s.documents.begin(); it != s.documents.end(); ++it) {
      bool known = false;
      for (const auto& d : before.documents) known = known || d.first == it->first;
      if (!known && (!nullOnly || it->second.is_null())) {
        s.documents.erase(it);
        break;
      }
    }
    return s;
  }

  // What changed, for the failure report: ids that came or went, or the first changed id.
  std::string DifferenceFrom(const StoreSnapshot& after) const {
    if (documents.size() != after.documents.size()) {
      return "document count " + std::to_string(documents.size()) + " -> " +
             std::to_string(after.documents.size());
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
      if (documents[i].first != after.documents[i].first)
        return "id " + std::to_string(documents[i].first) + " -> " +
               std::to_string(after.documents[i].first);
      if (!SameJson(documents[i].second, after.documents[i].second)) {
        const auto replace = zep::Json::error_handler_t::replace;
        return "document " + std::to_string(documents[i].first) + ": " +
               std::string(documents[i].second.dump(-1, ' ', false, replace)) + " -> " +
               std::string(after.documents[i].second.dump(-1, ' ', false, replace));
      }
    }
    return "no difference";
  }
};

// Result codes an operation may give: the module's own (10002, an exception that is not a
// standard one, never) and the host codes the module raises or passes on. 10003 is an
// unexpected standard exception, documented only for numbers in a JSON text that no double
// holds; the harnesses allow it for JSONZEP_Parse alone.
inline bool IsDocumentedCode(int64_t code, bool parsing) {
  if (code == 0) return true;
  if (code >= 10004 && code <= 10012) return true;
  if (code == 10003) return parsing;
  switch (code) {
    case 1:     // out of memory for a text or wave
    case 2:     // a wave parameter names no wave
    case 15:    // invalid handle or size
    case 185:   // null string parameter
    case 190:   // unknown wave type
    case 330:   // null wave given to a wave flag
    case 412:   // text wave where a numeric one is needed
    case 414:   // index out of range
    case 823:   // number out of range
    case 863:   // NaN or infinite
    case 970:   // no wave
    case 978:   // off the main thread
    case 1252:  // wave kind without element access
      return true;
    default:
      return false;
  }
}

}  // namespace zeptest
