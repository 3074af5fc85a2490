// GetType, GetArraySize, Remove and AddTree: the checks a command line cannot reach (required
// parameters left out, null path handles), driven through the registered runners with records
// filled here; and the reading operations' access to the stored element itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "operations/path_parameter.h"
#include "store/document_store.h"
#include "store/paths.h"
#include "support/module_host_test.h"
#include "support/test_support.h"
#include "zephost.h"

namespace {

class PathOperationsTest : public zeptest::ModuleHostTest {
 protected:
  void SetUp() override {
    ModuleHostTest::SetUp();
    ASSERT_EQ(host_.Run("JSONZEP_Parse \"{\\\"a\\\": [1, {\\\"b\\\": true}]}\""), 0);
    id_ = *host_.GetNumber("V_Value");
    path_ = TextHandle("/a");
  }
  void TearDown() override {
    DisposeHandle(path_);
    ModuleHostTest::TearDown();
  }

  static Handle TextHandle(const std::string& text) {
    Handle h = NewHandle(static_cast<int64_t>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
  }

  // Runs `name` with a record whose id is `id` and path is `path` (each left out when not
  // `given`); returns the result code and, through `notice`, the last line printed.
  template <typename Record>
  int32_t RunWith(const std::string& name, Record record, std::string* notice) {
    const size_t before = host_.Notices().size();
    const int32_t result = RunnerOf(name)(&record);
    const auto notices = host_.Notices();
    *notice = notices.size() > before ? notices.back().text : "(nothing printed)";
    return result;
  }

  zep::PathRecord PathRecordOf(bool idGiven, double id, bool pathGiven, Handle path) {
    zep::PathRecord record{};
    record.jsonId.given = idGiven ? 1 : 0;
    record.jsonId.value = id;
    record.jsonPath.given = pathGiven ? 1 : 0;
    record.jsonPath.value = path;
    return record;
  }

  zep::AddTreeRecord AddTreeRecordOf(bool typeGiven, double type, bool idGiven, double id,
                                     bool pathGiven, Handle path) {
    zep::AddTreeRecord record{};
    record.type.given = typeGiven ? 1 : 0;
    record.type.value = type;
    record.jsonId.given = idGiven ? 1 : 0;
    record.jsonId.value = id;
    record.jsonPath.given = pathGiven ? 1 : 0;
    record.jsonPath.value = path;
    return record;
  }

  std::string Dump() {
    host_.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(id_)));
    return *host_.GetString("S_Value");
  }

  double id_ = 0;
  Handle path_ = nullptr;
};

TEST_F(PathOperationsTest, RequiredParametersLeftOut) {
  const struct {
    const char* operation;
    const char* message;
  } operations[] = {
      {"JSONZEP_GetType", "jsonID or jsonPath not specified.\r"},
      {"JSONZEP_GetArraySize", "jsonID or jsonPath not specified.\r"},
      {"JSONZEP_Remove", "Either jsonID or jsonPath not specified.\r"},
  };
  for (const auto& op : operations) {
    for (const bool idGiven : {false, true}) {
      std::string notice;
      // The path handle is null too: a missing parameter is reported before it.
      EXPECT_EQ(RunWith(op.operation, PathRecordOf(idGiven, id_, !idGiven, nullptr), &notice),
                10004)
          << op.operation;
      EXPECT_EQ(notice, op.message) << op.operation;
    }
  }
  for (const int leftOut : {0, 1, 2}) {
    std::string notice;
    EXPECT_EQ(
        RunWith("JSONZEP_AddTree",
                AddTreeRecordOf(leftOut != 0, 0, leftOut != 1, id_, leftOut != 2, path_), &notice),
        10004);
    EXPECT_EQ(notice, "Either jsonID, jsonPath or /T=type not specified.\r");
  }
  EXPECT_EQ(Dump(), R"({"a":[1,{"b":true}]})");
}

TEST_F(PathOperationsTest, ANullPathHandleIsReportedBeforeTheId) {
  for (const char* operation : {"JSONZEP_GetType", "JSONZEP_GetArraySize", "JSONZEP_Remove"}) {
    for (const double id : {id_, -1.0}) {
      std::string notice;
      EXPECT_EQ(RunWith(operation, PathRecordOf(true, id, true, nullptr), &notice), 185)
          << operation;
      EXPECT_EQ(notice, "string parameter for path is null.\r") << operation;
    }
  }
  // For AddTree also before the type.
  std::string notice;
  EXPECT_EQ(RunWith("JSONZEP_AddTree", AddTreeRecordOf(true, 7, true, -1, true, nullptr), &notice),
            185);
  EXPECT_EQ(notice, "string parameter for path is null.\r");
  EXPECT_EQ(Dump(), R"({"a":[1,{"b":true}]})");
}

TEST_F(PathOperationsTest, TheRecordsReachTheBodies) {
  std::string notice;
  EXPECT_EQ(RunWith("JSONZEP_GetArraySize", PathRecordOf(true, id_, true, path_), &notice), 0);
  EXPECT_EQ(*host_.GetNumber("V_Value"), 2);
  EXPECT_EQ(RunWith("JSONZEP_GetType", PathRecordOf(true, id_, true, path_), &notice), 0);
  EXPECT_EQ(*host_.GetNumber("V_Value"), 1);
  Handle deeper = TextHandle("a/1/c");
  EXPECT_EQ(RunWith("JSONZEP_AddTree", AddTreeRecordOf(true, 1, true, id_, true, deeper), &notice),
            0);
  DisposeHandle(deeper);
  EXPECT_EQ(Dump(), R"({"a":[1,{"b":true,"c":[]}]})");
  EXPECT_EQ(RunWith("JSONZEP_Remove", PathRecordOf(true, id_, true, path_), &notice), 0);
  EXPECT_EQ(Dump(), "{}");
}

// Reading hands out the stored element itself, so that asking about the root of a large
// document costs no copy of it.
TEST_F(PathOperationsTest, ResolvePathReadsTheStoredElementInPlace) {
  zep::DocumentStore& store = zep::DocumentStore::Instance();
  const zep::Json& document = std::as_const(store).DocumentAt(store.FindDocument(id_));
  Handle root = TextHandle("");
  Handle inner = TextHandle("a/1/b");
  EXPECT_EQ(&zep::ResolvePath(store, id_, root), &document);
  EXPECT_EQ(&zep::ResolvePath(store, id_, path_), &document["a"]);
  EXPECT_EQ(&zep::ResolvePath(store, id_, inner), &document["a"][1]["b"]);
  DisposeHandle(root);
  DisposeHandle(inner);
}

}  // namespace
