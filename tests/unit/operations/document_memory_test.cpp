// Values that move between documents are copies in the destination's memory: after every
// operation that brings values into a document, the documents they came from are released
// (their memory freed, reused by a new document), and the destination still reads and
// changes as it should. Under AddressSanitizer a value left in the source's memory is a
// use after free; debug builds also stop on a block freed into memory that did not give it.
// A document whose texts change size up and down keeps, after every operation, at most twice
// what it holds in its memory (plus the chunk in use and the allowance), and ends near it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "json/memory/document_arena.h"
#include "store/document_store.h"
#include "support/module_host_test.h"
#include "support/sanitized_build.h"

namespace {

class DocumentMemoryTest : public zeptest::ModuleHostTest {
 protected:
  // Runs the lines and fails the test at the first that gives a code other than 0.
  void RunAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ASSERT_EQ(host_.Run(line), 0) << line;
  }
  std::string Dump(const char* variable) {
    EXPECT_EQ(host_.Run(std::string("JSONZEP_Dump /IND=-1 ") + variable), 0);
    return *host_.GetString("S_Value");
  }
};

struct Movement {
  const char* what;
  std::vector<std::string> lines;  // build `d` from `src` and values of the host
  const char* expected;            // `d` after `src` is gone and its memory reused
};

TEST_F(DocumentMemoryTest, ValuesBroughtIntoADocumentOutliveWhereTheyCameFrom) {
  const std::string source =
      R"(JSONZEP_Parse "{\"long key of the source\": [\"a string longer than any short one\", )"
      R"({\"k\": [1, 2.5, null]}], \"n\": 7}")";
  const std::vector<Movement> cases{
      {"join at a member",
       {"JSONZEP_AddValue /JOIN=src d, \"/copy\""},
       R"({"copy":{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7},"keep":[1]})"},
      {"join into an array, then over it",
       {"JSONZEP_AddValue /JOIN=src d, \"/keep\"", "JSONZEP_AddValue /O /JOIN=src d, \"/keep/0\""},
       R"({"keep":[{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7},{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7}]})"},
      {"join of a document into itself",
       {"JSONZEP_AddValue /JOIN=src d, \"/copy\"", "JSONZEP_AddValue /JOIN=d d, \"/self\""},
       R"({"copy":{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7},"keep":[1],"self":{"copy":{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7},"keep":[1]}})"},
      {"a wave, then a wave over it",
       {"make /T=text /N=2 tw = {\"first text element, long\", \"second\"}",
        "make /T=f64 /N=(2,2) fw = {1, 2, 3, 4}", "JSONZEP_AddValue /WAVE=tw d, \"/w\"",
        "JSONZEP_AddValue /O /WAVE=fw d, \"/w\""},
       R"({"keep":[1],"w":[[1.0,3.0],[2.0,4.0]]})"},
      {"a tree along a path, text, objects",
       {"JSONZEP_AddTree /T=0 d, \"/t/u/v\"",
        "JSONZEP_AddValue /T=\"a text value longer than fifteen\" d, \"/t/u/v/s\"",
        "JSONZEP_AddValue /OBJ=2 d, \"/keep\""},
       R"({"keep":[1,{},{}],"t":{"u":{"v":{"s":"a text value longer than fifteen"}}}})"},
      {"a join removed again",
       {"JSONZEP_AddValue /JOIN=src d, \"/copy\"",
        "JSONZEP_Remove d, \"/copy/long key of the source\""},
       R"({"copy":{"n":7},"keep":[1]})"},
  };
  for (const Movement& c : cases) {
    RunAll({source, "variable src = V_Value", "JSONZEP_Parse \"{\\\"keep\\\": [1]}\"",
            "variable d = V_Value"});
    RunAll(c.lines);
    // The source goes, and a document of the same shape takes its memory back at once.
    RunAll({"JSONZEP_Release src", source, "variable other = V_Value"});
    EXPECT_EQ(Dump("d"), c.expected) << c.what;
    // Every value of `d` is replaced once more: its blocks go back into its own memory.
    RunAll({"JSONZEP_AddValue /O /T=\"replaced\" d, \"/keep\""});
    RunAll({"JSONZEP_Remove d, \"\"", "JSONZEP_AddValue /OBJ d, \"\"",
            "JSONZEP_AddValue /JOIN=other d, \"/again\""});
    EXPECT_EQ(
        Dump("d"),
        R"({"again":{"long key of the source":["a string longer than any short one",{"k":[1,2.5,null]}],"n":7}})")
        << c.what;
    RunAll({"JSONZEP_Release /A"});
  }
}

// Each of the document's texts is replaced by one a quarter longer, from 20 bytes to 60 KB,
// then a quarter shorter back to 20 bytes; without moves into fresh memory the document would
// hold a block of every size it passed through (330 MB for 1,000 texts of 20 bytes).
TEST_F(DocumentMemoryTest, ADocumentWhoseTextsChangeSizeStaysNearWhatItHolds) {
  const int texts = zeptest::kSanitizedBuild ? 200 : 1000;
  std::string start = "[";
  for (int k = 0; k < texts; ++k) start += k == 0 ? R"(\"\")" : R"(,\"\")";
  RunAll({"JSONZEP_Parse \"" + start + "]\"", "variable d = V_Value"});
  std::vector<std::size_t> lengths;
  for (double length = 20; length < 60000; length *= 1.25) {
    lengths.push_back(static_cast<std::size_t>(length));
  }
  for (std::size_t k = lengths.size() - 1; k-- > 0;) lengths.push_back(lengths[k]);

  zep::DocumentStore& store = zep::DocumentStore::Instance();
  const zep::DocumentArena& memory = *store.ArenaAt(store.FindDocument(*host_.GetNumber("d")));
  std::size_t most = 0;
  for (const std::size_t length : lengths) {
    host_.SetString("t", std::string(length, 'x'));
    for (int k = 0; k < texts; ++k) {
      ASSERT_EQ(host_.Run("JSONZEP_AddValue /O /T=t d, \"/" + std::to_string(k) + "\""), 0);
      ASSERT_LE(memory.ReservedBytes(), 2 * memory.LiveBytes() + memory.NewestChunkBytes() +
                                            zep::DocumentArena::kIdleAllowance)
          << "text " << k << " of " << length << " bytes";
      most = std::max(most, memory.ReservedBytes());
    }
  }
  std::string expected = "[";
  for (int k = 0; k < texts; ++k) expected += (k == 0 ? "\"" : ",\"") + std::string(20, 'x') + "\"";
  EXPECT_EQ(Dump("d"), expected + "]");
  EXPECT_LE(memory.ReservedBytes(), std::size_t{4} << 20) << "the most it held was " << most;
}

// A failed parse leaves a null document whose memory is its own; values that came into
// existence before the failure are gone with nothing left behind.
TEST_F(DocumentMemoryTest, AFailedParseLeavesANullDocumentThatTakesValues) {
  RunAll({"JSONZEP_New"});
  EXPECT_EQ(
      host_.Run(
          R"(JSONZEP_Parse "{\"a\": [\"long string of the failed text\", {\"b\": 1}], \"c\": tru")"),
      10009);
  RunAll({"variable d = V_Value + 1"});
  RunAll({"JSONZEP_AddValue /T=\"a value after the failure\" d, \"\""});
  EXPECT_EQ(Dump("d"), R"("a value after the failure")");
}

}  // namespace
