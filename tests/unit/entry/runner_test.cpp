// The runner's funnel from exceptions to result codes, and the checks of the document
// operations that a command line cannot reach (parameters the template makes required, null
// handles), driven through the registered runners with records filled here.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include <pthread.h>
#include <string>

#include "abi/host_abi.h"
#include "abi/orvan_exception.h"
#include "abi/records.h"
#include "entry/operation_runner.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"
#include "store/document_store.h"
#include "support/module_host_test.h"
#include "support/test_support.h"
#include "zephost.h"

namespace {

class RunnerTest : public zeptest::ModuleHostTest {
 protected:
  size_t NoticeCount() { return host_.Notices().size(); }
};

TEST_F(RunnerTest, ExceptionKindsBecomeCodes) {
  const size_t before = NoticeCount();
  // An OrvanException with an empty message prints nothing, even without /Q.
  EXPECT_EQ(zep::RunOperation(nullptr, nullptr, [](zep::DocumentStore&) { zep::Raise(15); }), 15);
  EXPECT_EQ(NoticeCount(), before);
  // Anything that is not a standard exception: 10002 and nothing printed.
  EXPECT_EQ(zep::RunOperation(nullptr, nullptr, [](zep::DocumentStore&) { throw 42; }), 10002);
  EXPECT_EQ(NoticeCount(), before);
  // Another standard exception: 10003 with the two report lines.
  EXPECT_EQ(zep::RunOperation(nullptr, nullptr,
                              [](zep::DocumentStore&) { throw std::length_error("too long"); }),
            10003);
  ASSERT_EQ(NoticeCount(), before + 2);
  EXPECT_EQ(host_.Notices()[before].text,
            "BUG: Encountered an unexpected C++ exception: too long\r");
  EXPECT_EQ(host_.Notices()[before].flags, 1);
  EXPECT_EQ(host_.Notices()[before + 1].text, "Stacktrace: ProcA->ProcB\r");
}

// An operation that a host request runs while another builds a document (a procedure called
// back from the host's side) must not take that document's memory for its scratch values.
TEST_F(RunnerTest, ABodyStartsWithNoDocumentMemoryCurrent) {
  zep::DocumentArena outer;
  const zep::ArenaScope building(&outer);
  const zep::DocumentArena* seen = &outer;
  EXPECT_EQ(zep::RunOperation(nullptr, nullptr,
                              [&seen](zep::DocumentStore&) { seen = zep::CurrentArena(); }),
            0);
  EXPECT_EQ(seen, nullptr);
  // And the outer operation's document is current again once the inner one has ended.
  EXPECT_EQ(zep::CurrentArena(), &outer);
}

TEST_F(RunnerTest, TheDocumentLockIsReleasedOnEveryWayOut) {
  ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
  const double id = *host_.GetNumber("V_Value");
  const auto holdAndThrow = [id](zep::DocumentStore& store) {
    store.FindDocument(id);
    throw 1;
  };
  EXPECT_EQ(zep::RunOperation(nullptr, nullptr, holdAndThrow), 10002);
  // Another thread can hold the document alone only if the runner gave its lock back (else
  // this test never ends).
  int32_t code = -1;
  std::thread([&] {
    code = zep::RunOperation(nullptr, nullptr,
                             [id](zep::DocumentStore& store) { store.FindDocument(id); });
  }).join();
  EXPECT_EQ(code, 0);
}

TEST_F(RunnerTest, ParseChecksItsStringParameter) {
  const auto parse = RunnerOf("JSONZEP_Parse");
  zep::ParseRecord record{};
  EXPECT_EQ(parse(&record), 10004);
  EXPECT_EQ(LastNotice(), "json string not specified.\r");
  record.jsonStr.given = 1;
  EXPECT_EQ(parse(&record), 185);
  EXPECT_EQ(LastNotice(), "string parameter is null.\r");
}

TEST_F(RunnerTest, ReleaseCountsAnIdOnlyWhenBothWordsAreSet) {
  ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
  const double id = *host_.GetNumber("V_Value");
  const auto release = RunnerOf("JSONZEP_Release");
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  EXPECT_EQ(release(&record), 10004) << "given word alone is no jsonID";
  EXPECT_EQ(LastNotice(), "jsonID not specified.\r");
  record.all.given = 1;
  EXPECT_EQ(release(&record), 0) << "and /A does not see one either";
}

TEST_F(RunnerTest, DumpRefusesTextThatIsNotUtf8) {
  ASSERT_EQ(host_.Run("JSONZEP_Parse \"[\\\"ok\\\"]\""), 0);
  const double id = *host_.GetNumber("V_Value");
  zep::DocumentStore& store = zep::DocumentStore::Instance();
  {
    const std::size_t slot = store.FindDocument(id);
    const zep::ArenaScope scope(store.ArenaAt(slot));
    store.DocumentAt(slot)[0] = std::string("a\xff", 2);
  }
  for (const char* indent : {"", "/IND=-1 ", "/IND=4 "}) {
    host_.SetString("S_Value", "kept");
    EXPECT_EQ(host_.Run(std::string("JSONZEP_Dump ") + indent + std::to_string(id)), 10010);
    EXPECT_EQ(LastNotice(),
              "Dumping json failed: [json.exception.type_error.316] invalid UTF-8 byte at index 1: "
              "0xFF\r");
    EXPECT_EQ(*host_.GetString("S_Value"), "kept");
  }
}

TEST_F(RunnerTest, RefusedOutputVariableIsReported) {
  host_.FailRequest(188, 1);  // the first HostSetNumericVariable from now on
  EXPECT_EQ(host_.Run("JSONZEP_New"), zephost::kRefused);
  EXPECT_EQ(LastNotice(), "Error setting V_Value.\r");
  host_.FailRequest(189, 2);  // Version sets S_Value twice; the second one fails
  host_.SetString("S_Value", "old");
  EXPECT_EQ(host_.Run("inproc JSONZEP_Version"), zephost::kRefused);
  EXPECT_EQ(LastNotice(), "Error setting S_Value.\r");
  EXPECT_EQ(*host_.GetString("S_Value"), "") << "emptied by the first setting";
}

}  // namespace

namespace {

// The deepest document a parse accepts, dumped through the module by a host thread whose
// stack is 1 MiB, the smallest a host procedure thread gets.
TEST_F(RunnerTest, DeepestAcceptedDocumentDumpsOnASmallHostThread) {
  std::string text(zep::kMaxNestingDepth, '[');
  text += std::string(zep::kMaxNestingDepth, ']');
  const auto parse = RunnerOf("JSONZEP_Parse");
  const auto dump = RunnerOf("JSONZEP_Dump");
  const auto add = RunnerOf("JSONZEP_AddValue");
  ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
  const double joined = *host_.GetNumber("V_Value");
  Handle rootPath = NewHandle(0);
  int32_t joinResult = -1;
  Handle handle = NewHandle(static_cast<int64_t>(text.size()));
  std::memcpy(*handle, text.data(), text.size());
  int32_t parsed = -1;
  int32_t dumped[3] = {-1, -1, -1};
  auto work = [&] {
    zep::ParseRecord p{};
    p.jsonStr.given = 1;
    p.jsonStr.value = handle;
    parsed = parse(&p);
    const double deep = *host_.GetNumber("V_Value");
    // A deep copy into another document, at its root.
    zep::AddValueRecord a{};
    a.join.given = 1;
    a.join.value = deep;
    a.jsonId.given = 1;
    a.jsonId.value = joined;
    a.jsonPath.given = 1;
    a.jsonPath.value = rootPath;
    joinResult = add(&a);
    const int indents[3] = {-1, 0, 10};
    for (int i = 0; i < 3; ++i) {
      zep::DumpRecord d{};
      d.jsonId.given = 1;
      d.jsonId.value = i == 0 ? joined : deep;
      d.ind.given = 1;
      d.ind.value = indents[i];
      dumped[i] = dump(&d);
    }
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* w) -> void* {
                  (*static_cast<decltype(work)*>(w))();
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  DisposeHandle(handle);
  DisposeHandle(rootPath);
  EXPECT_EQ(parsed, 0);
  EXPECT_EQ(joinResult, 0);
  for (int r : dumped) EXPECT_EQ(r, 0);
  EXPECT_EQ(host_.GetString("S_Value")->size() > 2 * zep::kMaxNestingDepth, true);
}

}  // namespace
