#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "abi/orvan_exception.h"
#include "store/document_store.h"

namespace zep {
namespace {

struct Raised {
  int32_t code;
  std::string message;
};

template <typename F>
Raised RaisedBy(F f) {
  try {
    f();
  } catch (const OrvanException& e) {
    return {e.Code(), e.what()};
  }
  return {0, "(nothing raised)"};
}

TEST(DocumentStore, IssuesIdsFromOneAndReusesSlotsButNotIds) {
  DocumentStore store;
  const std::size_t a = store.AllocateDocument();
  const std::size_t b = store.AllocateDocument();
  const std::size_t c = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(a), 1u);
  EXPECT_EQ(store.IdAt(b), 2u);
  EXPECT_EQ(store.IdAt(c), 3u);
  EXPECT_TRUE(store.DocumentAt(a).is_null());

  store.ReleaseDocument(store.FindDocument(2));
  const std::size_t d = store.AllocateDocument();
  EXPECT_EQ(d, b) << "the lowest free slot is reused";
  EXPECT_EQ(store.IdAt(d), 4u) << "but its id is not";
  EXPECT_EQ(store.FindDocument(4), d);
  const Raised r = RaisedBy([&] { store.FindDocument(2); });
  EXPECT_EQ(r.code, 10005);
  EXPECT_EQ(r.message, "Invalid JSON id: 2");
}

TEST(DocumentStore, ReleaseAllKeepsTheCounter) {
  DocumentStore store;
  store.AllocateDocument();
  store.AllocateDocument();
  store.ReleaseAllDocuments();
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(1); }).code, 10005);
  EXPECT_EQ(store.IdAt(store.AllocateDocument()), 3u);
}

TEST(DocumentStore, FindDocumentReadsTheUsersNumber) {
  DocumentStore store;
  store.AllocateDocument();
  const std::size_t two = store.AllocateDocument();
  EXPECT_EQ(store.FindDocument(2.9), two);

  struct Case {
    double id;
    int32_t code;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {
           Case{-0.5, 10005, "Invalid JSON id: -0.5"},
           Case{-inf, 10005, "Invalid JSON id: -inf"},
           Case{std::numeric_limits<double>::quiet_NaN(), 863, "JSON id not in integer range: nan"},
           Case{inf, 863, "JSON id not in integer range: inf"},
           Case{1e30, 823, "JSON id not in integer range: 1e+30"},
           Case{0, 10005, "Invalid JSON id: 0"},
           Case{-0.0, 10005, "Invalid JSON id: -0"},
       }) {
    const Raised r = RaisedBy([&] { store.FindDocument(c.id); });
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(DocumentStore, CounterWrapsToZeroAfterTwoTo53) {
  DocumentStore store;
  store.SetLastIdForTesting(DocumentStore::kLastIdBeforeWrap - 1);
  const std::size_t last = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(last), 9007199254740992u);
  EXPECT_EQ(store.FindDocument(9007199254740992.0), last);
  const std::size_t wrapped = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(wrapped), 0u);
  EXPECT_EQ(store.FindDocument(0), wrapped);
}

TEST(DocumentStore, LiveDocumentZeroStaysReachableBehindAFreedSlot) {
  // Freed slots carry id 0. After the counter has wrapped, a live document 0 in a later
  // slot must not be hidden by a lower slot that was freed after it was made.
  DocumentStore store;
  const std::size_t low = store.AllocateDocument();
  store.SetLastIdForTesting(DocumentStore::kLastIdBeforeWrap);
  const std::size_t zero = store.AllocateDocument();
  ASSERT_EQ(store.IdAt(zero), 0u);
  store.ReleaseDocument(low);
  EXPECT_EQ(store.FindDocument(0), zero);
  store.ReleaseDocument(zero);
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(0); }).code, 10005);
}

TEST(DocumentStore, TypeTable) {
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::object), kTypeObject);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::array), kTypeArray);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::number_integer), kTypeNumber);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::number_unsigned), kTypeNumber);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::number_float), kTypeNumber);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::string), kTypeString);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::boolean), kTypeBoolean);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::null), kTypeNull);
  EXPECT_EQ(DocumentStore::TypeCodeOf(JsonKind::discarded), kTypeDiscarded);
  EXPECT_EQ(DocumentStore::KindOfTypeCode(2), JsonKind::number_integer);
  EXPECT_EQ(DocumentStore::KindOfTypeCode(0), JsonKind::object);
  EXPECT_EQ(DocumentStore::KindOfTypeCode(6), JsonKind::discarded);
  EXPECT_FALSE(DocumentStore::KindOfTypeCode(7).has_value());
  EXPECT_FALSE(DocumentStore::KindOfTypeCode(-1).has_value());
}

}  // namespace
}  // namespace zep
