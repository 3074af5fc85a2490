// Hostile values for every parameter of every operation: numbers on and past the edges of
// their conversions, strings that are empty, not UTF-8, hold a zero byte, are a megabyte long
// or are paths of 100,000 tokens, and waves that are missing, empty, complex or of the wrong
// kind. Each row gives the code and the exact message the operation must answer with; a
// failing row must leave the documents as they were, and no row may leave a host handle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "store_snapshot.h"
#include "zephost.h"

namespace {

// Rows are filled by position, so the order of the fields matters. Failing rows leave `document`
// empty, because they are judged by a snapshot of the store. Only the parse of a megabyte string
// sets `dumped`: the script already makes documents 1 to 3, so its result is document 4.
struct Row {
  // Run as one command line after kSetUp, so it can use the waves and documents made there.
  std::string command;
  int32_t code;
  std::string message;   // the module's notice without its carriage return; "" for none,
                         // "*" for one notice whose text the row does not spell out
  std::string document;  // for a row that succeeds: document `dumped` afterwards, compact;
                         // "" to skip
  int dumped = 1;
};

// Document 1 is changed by the rows, 2 is a ragged array, 3 a document with a string that is
// not UTF-8 (a text can hold one, a dump refuses it).
const char* const kSetUp =
    "JSONZEP_Parse \"{\\\"a\\\": [1, 2, 3], \\\"o\\\": {\\\"k\\\": \\\"v\\\"}, \\\"e\\\": [], "
    "\\\"s\\\": \\\"str\\\", \\\"n\\\": null}\"\n"
    "JSONZEP_Parse \"[[1, 2], [3]]\"\n"
    "JSONZEP_New\n"
    "JSONZEP_AddValue /T=\"\\xFF\" 3, \"\"\n"
    "make /T=f64 /N=(0) wzero\n"
    "make /T=f64 /N=(0,3) wzerofirst\n"
    "make /T=f64 /N=(3,0) wthreezero = {1, 2, 3}\n"
    "make /T=f64c /N=(2) wcomplex = {1, 2, 3, 4}\n"
    "make /T=text /N=(2) wtext = {\"a\", \"b\"}\n"
    "make /T=i64 /N=(1) wi64 = {-5}\n"
    "make /T=u64 /N=(1) wu64 = {18446744073709551615}\n"
    "make /T=i64 /N=(2) wi64two = {1, 2}\n"
    "make /T=i64c /N=(1) wi64complex = {1, 2}\n"
    "make /T=f64 /N=(1) wf64 = {5}\n";

// Compared as exact text with a compact dump. The library keeps object members sorted by key, so
// the order here is a, e, n, o, s and not the order in which kSetUp writes them.
const std::string kDoc1 = R"({"a":[1,2,3],"e":[],"n":null,"o":{"k":"v"},"s":"str"})";

// The doc with one member changed, compactly written.
std::string Doc1With(const std::string& member, const std::string& json) {
  // Parsed afresh on each call, so a change made for one row does not reach another.
  nlohmann::json d = nlohmann::json::parse(kDoc1);
  // Adds the member when it is new, as "x" is, and replaces it when it exists, as "a" does.
  d[member] = nlohmann::json::parse(json);
  // Going through parse and dump gives the expected text the library's own spelling: a row may
  // write 1e308 or add spaces, and the dump still yields 1e+308 without them.
  return d.dump();
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  // A count of zero or less leaves the result empty.
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 1,048,576 characters, used as a key, as a string value and as a whole document.
const std::string kMegabyte(1 << 20, 'x');
// 200,000 characters. Nearly every operation that takes a path gets it, to show that a very long
// path ends in an ordinary error.
const std::string kLongPath = Repeat("/a", 100000);
// "/a" is an array: the second token is no index into it.
const std::string kTokenA =
    "Invalid path: [json.exception.out_of_range.404] unresolved reference token 'a'";

// Builds the table, grouped by the parameter under attack. Each row runs in a new host on newly
// made documents, so no row depends on an earlier one. Inserting a row in the middle only shifts
// the numbers in the test names after it.
std::vector<Row> Rows() {
  // Goes with code 10005, for numbers that name no document: zero, -0, -Inf, -1e308, and positive
  // ones such as 2^31 or 2^63. The rows for NaN itself use the other prefix. The number that
  // follows is in shortest form, so 1e-9 appears as 1e-09.
  const std::string nan = "Invalid JSON id: ";
  // Goes with 863 for NaN and Inf, and with 823 for finite numbers too large to convert. The edge
  // lies between 2^63, still answered with 10005, and 2^64, answered with 823.
  const std::string range = "JSON id not in integer range: ";
  // Fractions are cut toward zero: /IND=10.9 passes as 10, /IND=-1.9 as -1, and /OBJ=2.9 appends
  // two objects. Integer edges differ by flag: /IND and AddTree's /T refuse 2^31, while /I takes
  // it and refuses 2^32; downwards /I takes -2^31 and refuses the number below. A wave of sizes
  // (0, 3) counts as having no dimensions, whereas (3, 0) is read as three points.
  std::vector<Row> rows = {
      // jsonID, through one operation that only looks it up, then through the others' shapes.
      {"JSONZEP_GetType NaN, \"\"", 863, range + "nan", ""},
      {"JSONZEP_GetType Inf, \"\"", 863, range + "inf", ""},
      {"JSONZEP_GetType -Inf, \"\"", 10005, nan + "-inf", ""},
      {"JSONZEP_GetType 0, \"\"", 10005, nan + "0", ""},
      {"JSONZEP_GetType -0, \"\"", 10005, nan + "-0", ""},
      {"JSONZEP_GetType 1e-9, \"\"", 10005, nan + "1e-09", ""},
      {"JSONZEP_GetType 1 + 1e-9, \"\"", 0, "", kDoc1},
      {"JSONZEP_GetType 2^31, \"\"", 10005, nan + "2147483648", ""},
      {"JSONZEP_GetType 2^53, \"\"", 10005, nan + "9007199254740992", ""},
      {"JSONZEP_GetType 2^63, \"\"", 10005, nan + "9.223372036854776e+18", ""},
      {"JSONZEP_GetType 2^64, \"\"", 823, range + "1.8446744073709552e+19", ""},
      {"JSONZEP_GetType 1e308, \"\"", 823, range + "1e+308", ""},
      {"JSONZEP_GetType -1e308, \"\"", 10005, nan + "-1e+308", ""},
      {"JSONZEP_Release NaN", 863, range + "nan", ""},
      {"JSONZEP_Release -0", 10005, nan + "-0", ""},
      {"JSONZEP_Dump 2^64", 823, range + "1.8446744073709552e+19", ""},
      {"JSONZEP_Remove -Inf, \"/a\"", 10005, nan + "-inf", ""},
      {"JSONZEP_AddTree /T=0 NaN, \"/x\"", 863, range + "nan", ""},
      {"JSONZEP_AddValue /N 1e308, \"/x\"", 823, range + "1e+308", ""},
      {"JSONZEP_GetValue /V 2^63, \"/a/0\"", 10005, nan + "9.223372036854776e+18", ""},
      {"JSONZEP_GetKeys Inf, \"\", keys", 863, range + "inf", ""},
      {"JSONZEP_GetMaxArraySize -1e308, \"\", shape", 10005, nan + "-1e+308", ""},
      // /JOIN childID
      {"JSONZEP_AddValue /JOIN=NaN 1, \"/x\"", 863, range + "nan", ""},
      {"JSONZEP_AddValue /JOIN=-0 1, \"/x\"", 10005, nan + "-0", ""},
      {"JSONZEP_AddValue /JOIN=2^64 1, \"/x\"", 823, range + "1.8446744073709552e+19", ""},
      {"JSONZEP_AddValue /JOIN=(2 + 1e-9) 1, \"/x\"", 0, "", Doc1With("x", "[[1,2],[3]]")},

      // /Z and /Q: only NaN and the infinities are refused; below 1e-8 counts as not given.
      {"JSONZEP_Release /Z=NaN 99", 863, "/Z flag value must be convertible to 0/1.", ""},
      {"JSONZEP_Release /Z=-Inf 99", 863, "/Z flag value must be convertible to 0/1.", ""},
      {"JSONZEP_Release /Z=1e-9 99", 10005, nan + "99", ""},
      {"JSONZEP_Release /Z=-0 99", 10005, nan + "99", ""},
      {"JSONZEP_Release /Q=NaN 99", 863, "/Q flag value must be convertible to 0/1.", ""},
      {"JSONZEP_Release /Q=Inf 99", 863, "/Q flag value must be convertible to 0/1.", ""},
      {"JSONZEP_Release /Q=1e-9 99", 10005, nan + "99", ""},
      {"JSONZEP_Release /Q=2^64 99", 10005, "", ""},
      {"JSONZEP_Release /Q=-1e308 99", 10005, "", ""},

      // Dump /IND: a signed 32-bit number first, then -1 to 10.
      {"JSONZEP_Dump /IND=NaN 1", 863, "Invalid integer value at /IND=x.", ""},
      {"JSONZEP_Dump /IND=Inf 1", 863, "Invalid integer value at /IND=x.", ""},
      {"JSONZEP_Dump /IND=2^31 1", 823, "Invalid integer value at /IND=x.", ""},
      {"JSONZEP_Dump /IND=-1e308 1", 823, "Invalid integer value at /IND=x.", ""},
      {"JSONZEP_Dump /IND=2^63 1", 823, "Invalid integer value at /IND=x.", ""},
      {"JSONZEP_Dump /IND=11 1", 823,
       "Intendation must be between -1 (compact) or 10 (wide indentation).", ""},
      {"JSONZEP_Dump /IND=-2 1", 823,
       "Intendation must be between -1 (compact) or 10 (wide indentation).", ""},
      {"JSONZEP_Dump /IND=-1.9 1", 0, "", kDoc1},
      {"JSONZEP_Dump /IND=10.9 1", 0, "", kDoc1},
      {"JSONZEP_Dump /IND=-0 1", 0, "", kDoc1},
      {"JSONZEP_Dump 3", 10010,
       "Dumping json failed: [json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF",
       ""},

      // AddTree /T: a signed 32-bit number, then 0 or 1.
      {"JSONZEP_AddTree /T=NaN 1, \"/x\"", 863,
       "Invalid type. Only object and array are structured types.", ""},
      {"JSONZEP_AddTree /T=-Inf 1, \"/x\"", 863,
       "Invalid type. Only object and array are structured types.", ""},
      {"JSONZEP_AddTree /T=2^31 1, \"/x\"", 823,
       "Invalid type. Only object and array are structured types.", ""},
      {"JSONZEP_AddTree /T=2^53 1, \"/x\"", 823,
       "Invalid type. Only object and array are structured types.", ""},
      {"JSONZEP_AddTree /T=2 1, \"/x\"", 10011,
       "Invalid type. Only object and array are structured types.", ""},
      {"JSONZEP_AddTree /T=-0 1, \"/x\"", 0, "", Doc1With("x", "{}")},
      {"JSONZEP_AddTree /T=1.9 1, \"/x\"", 0, "", Doc1With("x", "[]")},

      // AddValue's numbers.
      {"JSONZEP_AddValue /B=NaN 1, \"/x\"", 863, "Invalid boolean value at /B=x.", ""},
      {"JSONZEP_AddValue /B=-Inf 1, \"/x\"", 863, "Invalid boolean value at /B=x.", ""},
      {"JSONZEP_AddValue /B=1e-9 1, \"/x\"", 0, "", Doc1With("x", "false")},
      {"JSONZEP_AddValue /B=-1e308 1, \"/x\"", 0, "", Doc1With("x", "true")},
      {"JSONZEP_AddValue /I=NaN 1, \"/x\"", 863, "Invalid integer value at /I=x.", ""},
      {"JSONZEP_AddValue /I=Inf 1, \"/x\"", 863, "Invalid integer value at /I=x.", ""},
      {"JSONZEP_AddValue /I=2^31 1, \"/x\"", 0, "", Doc1With("x", "2147483648")},
      {"JSONZEP_AddValue /I=2^32 1, \"/x\"", 823, "Invalid integer value at /I=x.", ""},
      {"JSONZEP_AddValue /I=2^53 1, \"/x\"", 823, "Invalid integer value at /I=x.", ""},
      {"JSONZEP_AddValue /I=-2^31 1, \"/x\"", 0, "", Doc1With("x", "-2147483648")},
      {"JSONZEP_AddValue /I=-2^31-1 1, \"/x\"", 823, "Invalid integer value at /I=x.", ""},
      {"JSONZEP_AddValue /I=-0 1, \"/x\"", 0, "", Doc1With("x", "0")},
      {"JSONZEP_AddValue /I=1e-9 1, \"/x\"", 0, "", Doc1With("x", "0")},
      {"JSONZEP_AddValue /V=NaN 1, \"/x\"", 0, "", Doc1With("x", "\"NaN\"")},
      {"JSONZEP_AddValue /V=-Inf 1, \"/x\"", 0, "", Doc1With("x", "\"-Inf\"")},
      {"JSONZEP_AddValue /V=1e308 1, \"/x\"", 0, "", Doc1With("x", "1e308")},
      {"JSONZEP_AddValue /V=-0 1, \"/x\"", 0, "", Doc1With("x", "-0.0")},
      {"JSONZEP_AddValue /V=2^64 1, \"/x\"", 0, "", Doc1With("x", "1.8446744073709552e19")},
      {"JSONZEP_AddValue /S=NaN /V=1 1, \"/x\"", 863, "Invalid significance value.", ""},
      {"JSONZEP_AddValue /S=Inf /V=1 1, \"/x\"", 863, "Invalid significance value.", ""},
      {"JSONZEP_AddValue /S=2^31 /V=1 1, \"/x\"", 823, "Invalid significance value.", ""},
      {"JSONZEP_AddValue /S=-1 /V=1 1, \"/x\"", 10012, "Significance must be >= 0", ""},
      {"JSONZEP_AddValue /S=-1e308 /V=1 1, \"/x\"", 823, "Invalid significance value.", ""},
      {"JSONZEP_AddValue /OBJ=NaN 1, \"/a\"", 863, "Invalid object count value.", ""},
      {"JSONZEP_AddValue /OBJ=Inf 1, \"/a\"", 863, "Invalid object count value.", ""},
      {"JSONZEP_AddValue /OBJ=-1e-9 1, \"/a\"", 823, "Invalid object count value.", ""},
      {"JSONZEP_AddValue /OBJ=-0 1, \"/a\"", 823, "/OBJ=x object count must be at least 1.", ""},
      {"JSONZEP_AddValue /OBJ=1e-9 1, \"/a\"", 823, "/OBJ=x object count must be at least 1.", ""},
      {"JSONZEP_AddValue /OBJ=2^64 1, \"/a\"", 823, "Invalid object count value.", ""},
      {"JSONZEP_AddValue /OBJ=1e308 1, \"/a\"", 823, "Invalid object count value.", ""},
      {"JSONZEP_AddValue /OBJ=2.9 1, \"/a\"", 0, "", Doc1With("a", "[1,2,3,{},{}]")},

      // GetKeys /ESC: a boolean.
      {"JSONZEP_GetKeys /ESC=NaN 1, \"\", keys", 863, "Can not convert /ESC=x value to boolean.",
       ""},
      {"JSONZEP_GetKeys /ESC=-Inf 1, \"\", keys", 863, "Can not convert /ESC=x value to boolean.",
       ""},
      {"JSONZEP_GetKeys /ESC=1e-9 1, \"\", keys", 0, "", kDoc1},

      // Strings: the JSON text.
      {"JSONZEP_Parse \"\"", 10009,
       "Parsing string to json failed: [json.exception.parse_error.101] parse error at line 1, "
       "column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', "
       "or a literal",
       ""},
      {"JSONZEP_Parse \"\\\"\\xC3\\\"\"", 10009,
       "Parsing string to json failed: [json.exception.parse_error.101] parse error at line 1, "
       "column 3: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last "
       "read: '\"\xC3\"'",
       ""},
      // Every byte of the text counts: a zero byte after the value is no white space.
      {"JSONZEP_Parse \"[1]\\0\"", 10009,
       "Parsing string to json failed: [json.exception.parse_error.101] parse error at line 1, "
       "column 4: syntax error while parsing value - invalid literal; last read: '1]<U+0000>'; "
       "expected end of input",
       ""},
      {"JSONZEP_Parse \"[1]\\0 x\"", 10009,
       "Parsing string to json failed: [json.exception.parse_error.101] parse error at line 1, "
       "column 4: syntax error while parsing value - invalid literal; last read: '1]<U+0000>'; "
       "expected end of input",
       ""},
      {"JSONZEP_Parse \"\\\"a\\0b\\\"\"", 10009,
       "Parsing string to json failed: [json.exception.parse_error.101] parse error at line 1, "
       "column 3: syntax error while parsing value - invalid string: control character U+0000 "
       "(NUL) must be escaped to \\u0000; last read: '\"a<U+0000>'",
       ""},
      {"JSONZEP_Parse \"\\\"" + kMegabyte + "\\\"\"", 0, "", "\"" + kMegabyte + "\"", 4},
      {"JSONZEP_Parse \"" + Repeat("[", 100000) + "\"", 10009, "*", ""},

      // Strings: paths.
      {"JSONZEP_GetType 1, \"\\xFF\"", 10006,
       "Invalid path: [json.exception.out_of_range.403] key '\xFF' not found", ""},
      // Notices travel as zero-terminated texts: the message ends at the zero byte of the key.
      {"JSONZEP_GetType 1, \"/a\\0b\"", 10006,
       "Invalid path: [json.exception.out_of_range.403] key 'a", ""},
      {"JSONZEP_GetType 1, \"/" + kMegabyte + "\"", 10006,
       "Invalid path: [json.exception.out_of_range.403] key '" + kMegabyte + "' not found", ""},
      {"JSONZEP_GetType 1, \"" + kLongPath + "\"", 10006, kTokenA, ""},
      {"JSONZEP_GetArraySize 1, \"" + kLongPath + "\"", 10006, kTokenA, ""},
      {"JSONZEP_Remove 1, \"" + kLongPath + "\"", 10006, kTokenA, ""},
      {"JSONZEP_Remove 1, \"\"", 0, "", "null"},
      {"JSONZEP_GetKeys 1, \"" + kLongPath + "\", keys", 10006, kTokenA, ""},
      {"JSONZEP_GetValue /V 1, \"" + kLongPath + "\"", 10006, kTokenA, ""},
      {"JSONZEP_GetMaxArraySize 1, \"" + kLongPath + "\", shape", 10006, kTokenA, ""},
      {"JSONZEP_AddTree /T=0 1, \"" + kLongPath + "\"", 10006, "*", ""},
      {"JSONZEP_AddValue /N 1, \"" + kLongPath + "\"", 10006, kTokenA, ""},
      {"JSONZEP_AddValue /N 1, \"/a/~2\"", 10009,
       "escape character '~' must be followed with '0' or '1'", ""},
      {"JSONZEP_AddValue /N 1, \"\"", 10008,
       "JSON topmost entity is not null or an array and /O was not specified.", ""},

      // Strings: /T values are kept as the bytes they are.
      {"JSONZEP_AddValue /T=\"\" 1, \"/x\"", 0, "", Doc1With("x", "\"\"")},
      {"JSONZEP_AddValue /T=\"a\\0b\" 1, \"/x\"", 0, "", Doc1With("x", "\"a\\u0000b\"")},
      {"JSONZEP_AddValue /T=\"" + kMegabyte + "\" 1, \"/x\"", 0, "",
       Doc1With("x", "\"" + kMegabyte + "\"")},

      // Waves given to AddValue.
      {"JSONZEP_AddValue /WAVE=_null_ 1, \"/x\"", 330, "/WAVE parameter is null", ""},
      {"JSONZEP_AddValue /WAVE=wzero 1, \"/x\"", 10012, "Input wave for /WAVE has zero dimensions",
       ""},
      {"JSONZEP_AddValue /WAVE=wzerofirst 1, \"/x\"", 10012,
       "Input wave for /WAVE has zero dimensions", ""},
      {"JSONZEP_AddValue /WAVE=wthreezero 1, \"/x\"", 0, "", Doc1With("x", "[1.0,2.0,3.0]")},
      {"JSONZEP_AddValue /WAVE=wcomplex 1, \"/x\"", 10011,
       "Complex type for input wave not supported.", ""},
      {"JSONZEP_AddValue /WAVE=wtext 1, \"/x\"", 0, "", Doc1With("x", "[\"a\",\"b\"]")},
      {"JSONZEP_AddValue /L=_null_ 1, \"/x\"", 330, "/L parameter is null", ""},
      {"JSONZEP_AddValue /L=wzero 1, \"/x\"", 10011,
       "Input wave for /L must be 1D and have exactly one element.", ""},
      {"JSONZEP_AddValue /L=wi64two 1, \"/x\"", 10011,
       "Input wave for /L must be 1D and have exactly one element.", ""},
      {"JSONZEP_AddValue /L=wf64 1, \"/x\"", 10011,
       "Input wave for /L must be of type INT64 or Unsigned INT64.", ""},
      {"JSONZEP_AddValue /L=wtext 1, \"/x\"", 10011,
       "Input wave for /L must be 1D and have exactly one element.", ""},
      {"JSONZEP_AddValue /L=wi64complex 1, \"/x\"", 10011,
       "Input wave for /L must be of type INT64 or Unsigned INT64.", ""},
      {"JSONZEP_AddValue /L=wi64 1, \"/x\"", 0, "", Doc1With("x", "-5")},
      {"JSONZEP_AddValue /L=wu64 1, \"/x\"", 0, "", Doc1With("x", "18446744073709551615")},

      // Destination waves of the wrong kind, and elements that give no wave.
      {"JSONZEP_GetKeys 1, \"\", wf64", 10011, "Only text waves are supported.", ""},
      {"JSONZEP_GetValue /TWAV=wf64 1, \"/a\"", 10011, "Only text waves are supported with /TWAV.",
       ""},
      {"JSONZEP_GetValue /WAVE=wtext 1, \"/a\"", 10011, "Wave type 0 is not supported.", ""},
      {"JSONZEP_GetValue /WAVE=wnew 1, \"/o\"", 10011, "Path must point to an array.", ""},
      {"JSONZEP_GetValue /WAVE=wnew 1, \"/e\"", 0, "", kDoc1},
      {"JSONZEP_GetValue /V /T 1, \"/a/0\"", 10007,
       "One flag of either /L, /V, /T, /TWAV or /WAVE must be given.", ""},
  };
  // A row that succeeds without changing document 1 still names kDoc1, so that the dump proves it
  // unchanged.
  return rows;
}

// The parameter is a row number, which keeps test names short and avoids a copy of a megabyte
// command in every parameter.
class BadInputs : public testing::TestWithParam<std::size_t> {};

// Runs one row from a clean start: empty the store, run the script, take the notice count and the
// snapshot, run the command once, then compare code, notices, documents and leftover handles. The
// baselines must be taken after the script and before the command.
TEST_P(BadInputs, AnswersWithTheDocumentedCodeAndMessage) {
  // Built once per process and shared by the rows run in it, since several rows hold megabyte
  // strings.
  static const std::vector<Row> rows = Rows();
  const Row& row = rows[GetParam()];
  // Some commands are a megabyte long; a failure message shows their first 120 characters.
  const std::string shown =
      row.command.size() > 120 ? row.command.substr(0, 120) + "..." : row.command;

  // The store is one instance for the whole process, so documents of an earlier test would
  // otherwise still be there.
  zep::DocumentStore::Instance().ReleaseAllDocuments();
  // Makes the next document number 1. The rows name documents 1, 2, 3 and 4 outright and would
  // miss them if counting went on from an earlier test.
  zep::DocumentStore::Instance().SetLastIdForTesting(0);
  {
    // The inner block ends the host's life before the last release of the documents below.
    zephost::Host host;
    // Must come before the script, which already uses the module's operations.
    host.AttachModule(&ZEPMain);
    // Fatal, because without these documents and waves none of the row's expectations means
    // anything. The history shows which command failed.
    ASSERT_TRUE(host.RunScript(kSetUp)) << host.History();
    // Notices printed by the script itself are kept out of the comparison.
    const std::size_t noticesBefore = host.Notices().size();
    const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();

    const int32_t result = host.Run(row.command);
    // Not fatal, so a wrong code still lets the notices and documents be checked and reported.
    EXPECT_EQ(result, row.code) << shown;
    std::vector<std::string> printed;
    const auto notices = host.Notices();
    // Starts at the old count, so only what the row's command printed is collected. This happens
    // before the dump further down, whose notices must not be counted.
    for (std::size_t i = noticesBefore; i < notices.size(); ++i) {
      std::string text = notices[i].text;
      // Drops one carriage return, since the rows give their messages without it.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      printed.push_back(text);
    }
    if (row.message == "*") {
      EXPECT_EQ(printed.size(), 1u) << shown;  // a library text too long to spell out here
    } else if (row.message.empty()) {
      // The streamed text is evaluated only when the expectation fails, and then the list is not
      // empty, so front() is valid.
      EXPECT_TRUE(printed.empty()) << shown << ": " << printed.front().substr(0, 300);
    } else {
      // Fatal, because printed[0] is read next.
      ASSERT_EQ(printed.size(), 1u) << shown;
      // Limits what a mismatch prints when a message holds a megabyte key. The first 2000
      // characters must match exactly; the rest is covered by the length comparison below.
      EXPECT_EQ(printed[0].substr(0, 2000), row.message.substr(0, 2000)) << shown;
      EXPECT_EQ(printed[0].size(), row.message.size()) << shown;
    }
    if (row.code != 0) {
      // Compares the store as a whole and not a dump of document 1, so a change to another
      // document counts too. Document 3 could not be compared by dumping, as its row above expects
      // that to fail.
      EXPECT_TRUE(zeptest::StoreSnapshot::Take().WithoutNewDocument(before, true) == before)
          << shown;
    } else if (!row.document.empty()) {
      // Indentation -1 is the compact form in which kDoc1 and Doc1With are written. Fatal, because
      // S_Value is read next and would hold no fresh result after a failed dump.
      ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(row.dumped)), 0);
      EXPECT_EQ(*host.GetString("S_Value"), row.document) << shown;
    }
    // Checked after the last command for failing and succeeding rows alike, so an early exit that
    // keeps a handle shows up here.
    EXPECT_EQ(host.LiveHandles(), 0u) << shown;
    EXPECT_EQ(host.LivePointers(), 0u) << shown;
    EXPECT_FALSE(host.ProtocolFaults()) << shown;
  }
  // A fatal assertion above returns before this line; the release at the start of the next test
  // covers that case.
  zep::DocumentStore::Instance().ReleaseAllDocuments();
}

// Calls Rows() just for its size, so a new row is picked up without a change here. The table must
// have the same length on each call.
INSTANTIATE_TEST_SUITE_P(Table, BadInputs, testing::Range<std::size_t>(0, Rows().size()));

}  // namespace

namespace {

// Requests for absurd amounts of memory must end in a clean error, as when a real host or the
// allocator refuses, and must not get the host process killed.
class AbsurdRequests : public testing::Test {
 protected:
  void SetUp() override {
    zep::DocumentStore::Instance().ReleaseAllDocuments();
    // The tests below address the first document they parse as 1.
    zep::DocumentStore::Instance().SetLastIdForTesting(0);
    // Held by pointer so that TearDown can destroy the host before it releases the documents.
    host_ = std::make_unique<zephost::Host>();
    host_->AttachModule(&ZEPMain);
  }
  // Runs even when a test body stops at a fatal assertion, so the leak checks are not skipped.
  void TearDown() override {
    EXPECT_EQ(host_->LiveHandles(), 0u);
    EXPECT_EQ(host_->LivePointers(), 0u);
    EXPECT_FALSE(host_->ProtocolFaults());
    // Has to follow the three checks, which still ask the host.
    host_.reset();
    zep::DocumentStore::Instance().ReleaseAllDocuments();
  }
  std::string LastNotice() const {
    const auto notices = host_->Notices();
    // The text keeps its carriage return, so expectations compared with it end in \r. Without
    // notices the result is empty.
    return notices.empty() ? std::string() : notices.back().text;
  }
  std::unique_ptr<zephost::Host> host_;
};

// 10^15 is an exact double and a valid count, unlike the 2^64 of the table, so the refusal has to
// come from the attempt to find memory and not from the number conversion.
TEST_F(AbsurdRequests, TenToTheFifteenEmptyObjects) {
  ASSERT_EQ(host_->Run("JSONZEP_Parse \"[]\""), 0);
  // Taken after the parse, so the final comparison shows that the array is still empty and holds
  // no part of the objects.
  const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();
  EXPECT_EQ(host_->Run("JSONZEP_AddValue /OBJ=1e15 1, \"\""), 1);
  EXPECT_EQ(LastNotice(),
            "/OBJ=x object count 1000000000000000 can not be met: not enough memory.\r");
  EXPECT_TRUE(zeptest::StoreSnapshot::Take() == before);
}

// Ragged arrays of a few megabytes whose bounding shape is 1000 x 1000 x 1000 x 1000: the
// wave they ask for has 10^12 points, which the host refuses for want of memory.
TEST_F(AbsurdRequests, WaveOfTenToTheTwelvePoints) {
  std::string row = "[";
  // Gives [0,1,...,999], 3,891 characters; the first number gets no comma.
  for (int i = 0; i < 1000; ++i) row += (i ? "," : "") + std::to_string(i);
  row += "]";
  std::string deep = row;  // level 4: 1000 numbers
  // Each pass wraps the text in one more array of 1000 elements. Pass 0 repeats the row 1000
  // times, a million numbers in all. Passes 1 and 2 put that into first place and add 999 empty
  // arrays, which widen the shape for three characters each.
  for (int level = 0; level < 3; ++level) {
    std::string wider = "[" + deep;
    for (int i = 1; i < 1000; ++i) wider += level == 0 ? "," + row : ",[]";
    deep = wider + "]";
  }
  // Makes sure the loops built what the test is about: the text has 3,897,999 characters, and the
  // bound is 3,145,728.
  ASSERT_GT(deep.size(), 3u << 20);
  // Handed over as a host string variable, which the command below names without quotes, so the
  // megabytes stay out of the command line.
  host_->SetString("text", deep);
  ASSERT_EQ(host_->Run("JSONZEP_Parse text"), 0);
  // Working out the shape must succeed, as it needs only the four sizes and not a wave of that
  // shape.
  ASSERT_EQ(host_->Run("JSONZEP_GetMaxArraySize 1, \"\", shape"), 0);
  EXPECT_EQ(host_->WaveText("shape"),
            "wave root:shape type i64 dims 4\n  [0] 1000\n  [1] 1000\n  [2] 1000\n  [3] 1000\n");
  // Taken after the parse and the shape query, so it covers just the two refused reads.
  const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();
  EXPECT_EQ(host_->Run("JSONZEP_GetValue /WAVE=huge 1, \"\""), 1);
  EXPECT_EQ(LastNotice(), "Error creating or changing wave.\r");
  // The refused wave must not remain behind under its name.
  EXPECT_EQ(host_->FindWave("huge"), nullptr);
  // Text waves take their own flag, so the same refusal is asked for a second time with /TWAV.
  EXPECT_EQ(host_->Run("JSONZEP_GetValue /TWAV=hugetext 1, \"\""), 1);
  EXPECT_EQ(LastNotice(), "Error creating or changing wave.\r");
  EXPECT_TRUE(zeptest::StoreSnapshot::Take() == before);
}

}  // namespace

namespace {

// What no command line can give but a host may: a parameter left out of the record and a
// string parameter without a handle. The records go straight to the registered runners.
struct RecordRow {
  // Must equal a registered operation's name; the test looks it up and stops if there is none.
  const char* operation;
  // Writes the given parameters into a record that starts as all zeros. std::function gives the
  // different lambdas below one common type.
  std::function<void(std::vector<unsigned char>&, const zephost::Template&)> fill;
  int32_t code;
  // Without the carriage return, which the test appends.
  const char* message;
};

// Writes the given word and, when `value` is set, the value of one group of a record.
template <typename T>
void Put(std::vector<unsigned char>& record, const zephost::Template& layout,
         const std::string& group, std::optional<T> value) {
  // Flags are named without their slash.
  for (const auto& g : layout.groups) {
    // Names are compared exactly, and the first matching group is the only one written.
    if (g.name != group) continue;
    const int32_t one = 1;
    // Marks the group as given. The offsets come from the operation's own template, and memcpy
    // writes there whatever the alignment.
    std::memcpy(record.data() + g.givenOffset, &one, sizeof one);
    // A negative offset means there is no place for a value. T decides how many bytes are written,
    // so it must fit the field: double for numbers, Handle for strings.
    if (value && g.valueOffset >= 0) std::memcpy(record.data() + g.valueOffset, &*value, sizeof(T));
    return;
  }
  // Ends only Put; the test goes on with the group unset but is marked as failed, which exposes a
  // misspelt name in the table.
  FAIL() << "no group " << group;
}

auto Number(const std::string& g, double x) {
  return
      [=](std::vector<unsigned char>& r, const zephost::Template& l) { Put<double>(r, l, g, x); };
}
auto NullString(const std::string& g) {
  return [=](std::vector<unsigned char>& r, const zephost::Template& l) {
    // The optional holds a null handle and is not itself empty, so the null is written and the
    // group counts as given. That is what separates code 185 from 10004, the answer for a group
    // left out.
    Put<Handle>(r, l, g, Handle{nullptr});
  };
}
template <typename... Fills>
auto All(Fills... fills) {
  // Runs the fills from left to right on the same record. With no arguments nothing is written, so
  // All() stands for a call with every parameter left out.
  return [=](std::vector<unsigned char>& r, const zephost::Template& l) { (fills(r, l), ...); };
}

// Several rows combine two faults to pin down which is reported first. A missing parameter wins
// over a null string: GetKeys with a null path and no destination wave answers 10004. In AddValue
// a null path is reported ahead of a null /T string.
const RecordRow kRecordRows[] = {
    {"JSONZEP_Parse", All(), 10004, "json string not specified."},
    {"JSONZEP_Parse", NullString("jsonStr"), 185, "string parameter is null."},
    {"JSONZEP_Release", All(), 10004, "jsonID not specified."},
    {"JSONZEP_Dump", All(), 10004, "jsonID not specified."},
    {"JSONZEP_GetType", Number("jsonID", 1), 10004, "jsonID or jsonPath not specified."},
    {"JSONZEP_GetType", All(Number("jsonID", 1), NullString("jsonPath")), 185,
     "string parameter for path is null."},
    {"JSONZEP_GetArraySize", NullString("jsonPath"), 10004, "jsonID or jsonPath not specified."},
    {"JSONZEP_Remove", Number("jsonID", 1), 10004, "Either jsonID or jsonPath not specified."},
    {"JSONZEP_Remove", All(Number("jsonID", 1), NullString("jsonPath")), 185,
     "string parameter for path is null."},
    {"JSONZEP_AddTree", All(Number("jsonID", 1), NullString("jsonPath")), 10004,
     "Either jsonID, jsonPath or /T=type not specified."},
    {"JSONZEP_AddTree", All(Number("T", 0), Number("jsonID", 1), NullString("jsonPath")), 185,
     "string parameter for path is null."},
    {"JSONZEP_AddValue", All(Number("V", 1), Number("jsonID", 1)), 10004,
     "Either jsonID or jsonPath not specified."},
    {"JSONZEP_AddValue", All(Number("V", 1), Number("jsonID", 1), NullString("jsonPath")), 185,
     "string parameter for path is null."},
    {"JSONZEP_AddValue", All(NullString("T"), Number("jsonID", 1), NullString("jsonPath")), 185,
     "string parameter for path is null."},
    {"JSONZEP_GetValue", All(Number("jsonID", 1)), 10004,
     "Either jsonID or jsonPath not specified."},
    {"JSONZEP_GetKeys", All(Number("jsonID", 1), NullString("jsonPath")), 10004,
     "Either jsonID, jsonPath or destination wave not specified."},
    {"JSONZEP_GetMaxArraySize", All(Number("jsonID", 1), NullString("jsonPath")), 10004,
     "jsonID or jsonPath or destination wave not specified."},
};

class RecordInputs : public testing::TestWithParam<std::size_t> {};

// Takes the place of the host's command parser: finds the operation, builds its record by hand and
// calls the runner directly. Each row expects a refusal with exactly one notice and an unchanged
// store.
TEST_P(RecordInputs, AnswersWithTheDocumentedCodeAndMessage) {
  const RecordRow& row = kRecordRows[GetParam()];
  zep::DocumentStore::Instance().ReleaseAllDocuments();
  {
    zephost::Host host;
    host.AttachModule(&ZEPMain);
    // Gives the snapshot a document that a wrongly accepted call could damage.
    ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": [1]}\""), 0);
    const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();
    const zephost::RegisteredOperation* op = nullptr;
    for (const auto& o : host.Operations()) {
      if (o.parsed.name == row.operation) op = &o;
    }
    // Fatal, because op is dereferenced from here on.
    ASSERT_NE(op, nullptr);
    // The size is the one the operation registered. Zero bytes mean that no group is given.
    std::vector<unsigned char> record(static_cast<std::size_t>(op->recordSize), 0);
    row.fill(record, op->parsed);
    const std::size_t noticesBefore = host.Notices().size();
    EXPECT_EQ(op->runner(record.data()), row.code) << row.operation;
    const auto notices = host.Notices();
    // Fatal, so that back() below reads the notice of this call and not an older one.
    ASSERT_EQ(notices.size(), noticesBefore + 1) << row.operation;
    EXPECT_EQ(notices.back().text, std::string(row.message) + "\r") << row.operation;
    EXPECT_TRUE(zeptest::StoreSnapshot::Take() == before) << row.operation;
    EXPECT_EQ(host.LiveHandles(), 0u);
  }
  zep::DocumentStore::Instance().ReleaseAllDocuments();
}

// Takes its length from the array, so new rows are run without a change here.
INSTANTIATE_TEST_SUITE_P(Table, RecordInputs,
                         testing::Range<std::size_t>(0, std::size(kRecordRows)));

}  // namespace
