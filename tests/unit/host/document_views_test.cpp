// The built-ins that look into a document, outline and show: made of the module's own
// operations only, what they print is checked against documents with every kind, names that
// need escaping and cuts, and they must leave no wave, handle, variable or document behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "support/module_host_test.h"
#include "support/test_support.h"
#include "zephost.h"

namespace {

using zeptest::Output;

class DocumentView : public zeptest::ModuleHostTest {
 protected:
  // Parses `text` into a document whose id is in the script variable `name`.
  void Parse(const std::string& name, const std::string& text) {
    host_.SetString("text", text);
    ASSERT_EQ(host_.Run("JSONZEP_Parse text"), 0) << host_.History();
    host_.Run("variable " + name + " = V_Value");
  }
  // Whether a document of this id is alive, asked quietly.
  bool Alive(double id) {
    host_.Run("JSONZEP_GetType /Z /Q " + std::to_string(static_cast<int64_t>(id)) + ", \"\"");
    return host_.GetNumber("V_flag") == 0;
  }
};

class Outline : public DocumentView {
 protected:
  void SetUp() override {
    DocumentView::SetUp();
    std::string big;
    for (int k = 1; k <= 13; ++k)
      big += (k == 1 ? "" : ", ") + std::string("\"k") + (k < 10 ? "0" : "") + std::to_string(k) +
             "\": " + std::to_string(k);
    // 39 bytes, then a two-byte character across the 40th: the cut may not split it.
    std::string longText = std::string(39, 'a') + "\xC2\xB5" + "bc";
    Parse("d", "{\"a/b\": {\"x~y\": \"\xC2\xB5m\"}, \"big\": {" + big +
                   "}, \"grid\": [[1, 2, 3], [4]], \"list\": [1.5, -0.25, 1e300, 4, 5], "
                   "\"long\": \"" +
                   longText +
                   "\", \"n\": null, \"q\": \"say \\\"hi\\\"\\n\\\\\", "
                   "\"t\": true, \"u\": 18446744073709551615, \"f\": false}");
  }
};

TEST_F(Outline, ShowsKindsValuesShapesAndCutsLongContainersAndStrings) {
  EXPECT_EQ(Output(host_, "outline d"),
            "(members in byte order of their names)\n"
            "object, 10 members\n"
            "  \"a/b\": object, 1 member\n"
            "    \"x~y\": \"\xC2\xB5m\"\n"
            "  \"big\": object, 13 members\n"
            "    \"k01\": 1\n    \"k02\": 2\n    \"k03\": 3\n    \"k04\": 4\n    \"k05\": 5\n"
            "    \"k06\": 6\n    \"k07\": 7\n    \"k08\": 8\n    \"k09\": 9\n    \"k10\": 10\n"
            "    \"k11\": 11\n    \"k12\": 12\n"
            "    ... 1 more\n"
            "  \"f\": false\n"
            "  \"grid\": array of 2, shape 2x3\n"
            "    [0]: array of 3\n"
            "    [1]: array of 1\n"
            "  \"list\": array of 5\n"
            "    [0]: 1.5\n    [1]: -0.25\n    [2]: 1e+300\n"
            "    ... 2 more\n"
            "  \"long\": \"" +
                std::string(39, 'a') +
                "\"... (43 bytes)\n"
                "  \"n\": null\n"
                "  \"q\": \"say \\\"hi\\\"\\n\\\\\"\n"
                "  \"t\": true\n"
                // As the module reads numbers: the nearest double.
                "  \"u\": 18446744073709551616\n");
}

TEST_F(Outline, StartsAtThePathStopsAtTheDepthAndListsCountOfEachContainer) {
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"outline d, \"grid\", 0", "array of 2, shape 2x3\n"},
      {"outline d, \"/a~1b\", 1",
       "(members in byte order of their names)\nobject, 1 member\n  \"x~y\": \"\xC2\xB5m\"\n"},
      {"outline d, \"a~1b/x~0y\"", "\"\xC2\xB5m\"\n"},
      // No member listed, no word about their order.
      {"outline d, \"grid\"",
       "array of 2, shape 2x3\n  [0]: array of 3\n    [0]: 1\n"
       "    [1]: 2\n    [2]: 3\n  [1]: array of 1\n    [0]: 4\n"},
      {"outline d, \"list\", 1, 0",
       "array of 5\n  [0]: 1.5\n  [1]: -0.25\n  [2]: 1e+300\n  [3]: 4\n  [4]: 5\n"},
      {"outline d, \"big\", 1, 2",
       "(members in byte order of their names)\nobject, 13 members\n  \"k01\": 1\n  \"k02\": 2\n"
       "  ... 11 more\n"},
      {"outline d, \"\", 2, 1",
       "(members in byte order of their names)\nobject, 10 members\n  \"a/b\": object, 1 member\n"
       "    \"x~y\": \"\xC2\xB5m\"\n  ... 9 more\n"},
      {"outline d, \"list\", 1, 99",
       "array of 5\n  [0]: 1.5\n  [1]: -0.25\n  [2]: 1e+300\n"
       "  [3]: 4\n  [4]: 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Output(host_, c.line), c.shown);
  }
}

TEST_F(Outline, LeavesVariablesAndWavesAsTheyWere) {
  host_.SetNumber("V_Value", 42);
  host_.SetString("S_Value", "kept");
  host_.SetNumber("V_flag", 7);
  host_.Run("make /T=i32 mine = {1}");
  ASSERT_EQ(host_.Run("outline d, \"\", 3, 0"), 0);
  EXPECT_EQ(host_.GetNumber("V_Value"), 42);
  EXPECT_EQ(host_.GetString("S_Value"), "kept");
  EXPECT_EQ(host_.GetNumber("V_flag"), 7);
  EXPECT_EQ(Output(host_, "waves"), "root:mine i32 1\n");
}

TEST_F(Outline, BadDocumentsPathsDepthsAndCountsAreReportedAsTheModuleOrTheHostSays) {
  struct Case {
    const char* line;
    int32_t result;
    const char* shown;
  };
  const Case cases[] = {
      {"outline 99", 10005, "Invalid JSON id: 99\n  ** error 10005\n"},
      {"outline d, \"nope\"", 10006,
       "Invalid path: [json.exception.out_of_range.403] key 'nope' not found\n"
       "  ** error 10006\n"},
      {"outline d, \"\", -1", -1, "  ** syntax: depth out of range: -1\n"},
      {"outline d, \"\", 1, -2", -1, "  ** syntax: count out of range: -2\n"},
      {"outline", -1, "  ** syntax: outline ID [, PATH [, DEPTH [, COUNT]]]\n"},
      {"outline d, \"\", 1, 2, 3", -1, "  ** syntax: outline ID [, PATH [, DEPTH [, COUNT]]]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const zeptest::LineRun run = zeptest::RunLine(host_, c.line);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.shown);
  }
}

TEST_F(Outline, RefusedRequestsAndAllocationsEndItCleanly) {
  // Each request kind outline's operations send, refused at its first few uses, and each early
  // allocation failed: outline shows what it shows undisturbed or fails, and either way leaves
  // no handle, no wave and no changed variable behind.
  const std::string undisturbed = Output(host_, "outline d, \"\", 3");
  host_.SetNumber("V_Value", 42);
  auto check = [&](const std::string& fault) {
    SCOPED_TRACE(fault);
    const zeptest::LineRun run = zeptest::RunLine(host_, "outline d, \"\", 3");
    host_.CancelFaults();
    if (run.result == 0) {
      EXPECT_EQ(run.output, undisturbed);
    }
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_EQ(host_.GetNumber("V_Value"), 42);
    EXPECT_EQ(Output(host_, "waves"), "");
  };
  for (int32_t code : {188, 189, 91, 206, 223, 78, 37}) {
    for (int n = 1; n <= 3; ++n) {
      host_.FailRequest(code, n);
      check("request " + std::to_string(code) + " #" + std::to_string(n));
    }
  }
  for (int n = 1; n <= 40; ++n) {
    host_.FailHandleAllocation(n);
    check("allocation #" + std::to_string(n));
  }
}

// A document whose parts are known as texts of their own: show of a part must print what Dump
// prints for that text parsed alone.
class Show : public DocumentView {
 protected:
  struct Part {
    const char* path;
    std::string text;
  };
  void SetUp() override {
    DocumentView::SetUp();
    for (const Part& p : parts_)
      if (std::string(p.path).empty()) Parse("d", p.text);
  }
  // Dump of `text` parsed alone, as the history shows it.
  std::string DumpAlone(const std::string& text, const std::string& ind) {
    Parse("alone", text);
    host_.Run("JSONZEP_Dump /IND=" + ind + " alone");
    std::string dump = host_.GetString("S_Value").value_or("");
    host_.Run("JSONZEP_Release alone");
    return dump + "\n";
  }

  const std::string obj = "{\"a/b\": {\"x~y\": \"\xC2\xB5m\"}, \"\": [true], \"q\\\"k\": null}";
  const std::string deep = "{\"deep\": [[1.5, -2], []]}";
  const std::string list = "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, " + deep + ", \"s\"]";
  const std::vector<Part> parts_ = {
      {"", "{\"obj\": " + obj + ", \"list\": " + list + ", \"n\": 1e300, \"\xC3\xA9\": {}}"},
      {"obj", obj},
      {"/obj/a~1b", "{\"x~y\": \"\xC2\xB5m\"}"},
      {"obj/a~1b/x~0y", "\"\xC2\xB5m\""},
      {"obj/", "[true]"},
      {"obj/q\\\"k", "null"},
      {"list/10", deep},
      {"list/10/deep/0", "[1.5, -2]"},
      {"list/10/deep/1", "[]"},
      {"list/11", "\"s\""},
      {"list/3", "3"},
      {"n", "1e300"},
      {"\xC3\xA9", "{}"},
  };
};

TEST_F(Show, PrintsAnElementAsTheDumpOfItAloneWould) {
  // The root is longer than a screenful but for the compact text.
  for (const Part& p : std::vector<Part>(parts_.begin() + 1, parts_.end())) {
    for (const char* ind : {"-1", "0", "1", "2", "2.9", "10"}) {
      SCOPED_TRACE(std::string(p.path) + " /IND=" + ind);
      EXPECT_EQ(Output(host_, "show d, \"" + std::string(p.path) + "\", " + ind),
                DumpAlone(p.text, ind));
    }
  }
  // Indented by two when no IND is given, the whole document when the path is empty.
  EXPECT_EQ(Output(host_, "show d, \"obj\""), DumpAlone(obj, "2"));
  EXPECT_EQ(Output(host_, "show d, \"\", -1"), DumpAlone(parts_[0].text, "-1"));
}

TEST_F(Show, CutsAfterAScreenful) {
  std::string numbers = "[";
  for (int k = 0; k < 40; ++k) numbers += (k == 0 ? "" : ", ") + std::to_string(k);
  // A compact text of one line is cut by bytes, at a character's start: "µ" is two bytes
  // and begins at odd offsets, so the 3000th byte is the second of one.
  std::string micro = "[\"a";
  for (int k = 0; k < 2000; ++k) micro += "\xC2\xB5";
  Parse("m", "{\"numbers\": " + numbers + "], \"micro\": " + micro + "\"]}");
  std::string shown = "[\n";
  for (int k = 0; k < 29; ++k) shown += "  " + std::to_string(k) + ",\n";
  EXPECT_EQ(Output(host_, "show m, \"numbers\""), shown + "... 12 more lines\n");
  EXPECT_EQ(Output(host_, "show m, \"micro\", -1"),
            micro.substr(0, 2999) + "\n... " + std::to_string(4005 - 2999) + " more bytes\n");
  // Exactly a screenful is shown whole.
  Parse("fits", "[" + numbers.substr(1, numbers.find(", 28") - 1) + "]");
  EXPECT_EQ(Output(host_, "show fits").substr(0, 2), "[\n");
  EXPECT_EQ(Output(host_, "show fits").find("more lines"), std::string::npos);
}

TEST_F(Show, LeavesNoDocumentWaveOrVariableBehind) {
  host_.SetNumber("V_Value", 42);
  host_.SetString("S_Value", "kept");
  host_.SetNumber("V_flag", 7);
  host_.Run("make /T=i32 mine = {1}");
  double id = host_.GetNumber("d").value_or(0);
  ASSERT_EQ(host_.Run("show d, \"list/10/deep\""), 0);
  EXPECT_EQ(host_.GetNumber("V_Value"), 42);
  EXPECT_EQ(host_.GetString("S_Value"), "kept");
  EXPECT_EQ(host_.GetNumber("V_flag"), 7);
  EXPECT_EQ(Output(host_, "waves"), "root:mine i32 1\n");
  // The scratch document took the next id and is gone; the user's is whole.
  EXPECT_FALSE(Alive(id + 1));
  EXPECT_EQ(Output(host_, "show d, \"\", -1"), DumpAlone(parts_[0].text, "-1"));
}

TEST_F(Show, BadDocumentsPathsAndIndentsAreReportedAsTheModuleSays) {
  // A string that is not UTF-8 only comes in byte for byte, and Dump refuses it.
  host_.Run("JSONZEP_New");
  host_.Run("variable bad = V_Value");
  host_.Run("JSONZEP_AddValue /T=\"\\xFF\" bad, \"s\"");
  struct Case {
    const char* line;
    int32_t result;
    const char* shown;
  };
  const Case cases[] = {
      {"show 99", 10005, "Invalid JSON id: 99\n  ** error 10005\n"},
      {"show d, \"list/12\"", 10006,
       "Invalid path: [json.exception.out_of_range.401] array index 12 is out of range\n"
       "  ** error 10006\n"},
      {"show d, \"obj\", 11", 823,
       "Intendation must be between -1 (compact) or 10 (wide indentation).\n"
       "  ** error 823: number out of range\n"},
      {"show d, \"obj\", NaN", 863,
       "Invalid integer value at /IND=x.\n  ** error 863: number is NaN or infinite\n"},
      {"show bad, \"s\"", 10010,
       "Dumping json failed: [json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF\n"
       "  ** error 10010\n"},
      {"show", -1, "  ** syntax: show ID [, PATH [, IND]]\n"},
      {"show d, \"\", 1, 2", -1, "  ** syntax: show ID [, PATH [, IND]]\n"},
  };
  double id = host_.GetNumber("bad").value_or(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const zeptest::LineRun run = zeptest::RunLine(host_, c.line);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.output, c.shown);
  }
  for (double k = id + 1; k <= id + 8; ++k) EXPECT_FALSE(Alive(k)) << k;
}

TEST_F(Show, RefusedRequestsAndAllocationsEndItCleanly) {
  // As for outline: each request kind show's operations send refused, each early allocation
  // failed; show prints what it prints undisturbed or fails, and leaves no handle, wave,
  // changed variable or scratch document behind.
  const std::string line = "show d, \"list/10\"";
  const std::string undisturbed = Output(host_, line);
  host_.SetNumber("V_Value", 42);
  auto check = [&](const std::string& fault) {
    SCOPED_TRACE(fault);
    const zeptest::LineRun run = zeptest::RunLine(host_, line);
    host_.CancelFaults();
    if (run.result == 0) {
      EXPECT_EQ(run.output, undisturbed);
    }
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_EQ(host_.GetNumber("V_Value"), 42);
    EXPECT_EQ(Output(host_, "waves"), "");
    // Only the user's document lives: a new one comes right after the last id issued.
    ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
    double next = host_.GetNumber("V_Value").value_or(0);
    for (double k = host_.GetNumber("d").value_or(0) + 1; k < next; ++k)
      EXPECT_FALSE(Alive(k)) << k;
    host_.Run("JSONZEP_Release " + std::to_string(static_cast<int64_t>(next)));
    host_.SetNumber("V_Value", 42);
  };
  for (int32_t code : {188, 189, 91, 206, 223, 78, 37}) {
    for (int n = 1; n <= 3; ++n) {
      host_.FailRequest(code, n);
      check("request " + std::to_string(code) + " #" + std::to_string(n));
    }
  }
  for (int n = 1; n <= 60; ++n) {
    host_.FailHandleAllocation(n);
    check("allocation #" + std::to_string(n));
  }
}

}  // namespace
