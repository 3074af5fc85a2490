// zephost's built-ins as a user meets them: files in and out, text as it is, waves as tables,
// help, suggestions, completion, quitting, and lines that must not bring the host down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "support/refused_allocations.h"
#include "support/sanitized_build.h"
#include "support/test_support.h"
#include "zephost.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using zeptest::Output;

// Types script lines at a test host and compares the text it shows, byte for byte, with what a
// user should see. The Builtins tests run on a bare host with a temporary folder of their own, so
// they cover files, waves, printing and completion without any module. The quit tests build their
// own host, because a session that has ended takes no further lines. The WithModule tests attach
// the module through ZEPMain first, since suggestions, help and completion also draw on the
// operations it registers. Both fixtures end by requiring that no handle is left alive and no
// protocol fault was noted.
class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so the tests of this fixture do not see each
    // other's files within one run.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("zephost-builtins-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // These are EXPECTs, not ASSERTs, so the folder is removed even when a check fails.
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_FALSE(host_.ProtocolFaults()) << host_.History();
    std::filesystem::remove_all(folder_);
  }
  // Forward slashes on every system: the paths go into string literals of the script language.
  std::string PathOf(const std::string& name) const { return (folder_ / name).generic_string(); }

  std::filesystem::path folder_;
  zephost::Host host_;
};

TEST_F(Builtins, FilesGoInAndOutByteForByte) {
  // All 256 byte values, the zero byte and both line break characters included: a text-mode file
  // or a string cut at a zero byte would change the result.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  host_.SetString("every", every);
  const std::string path = PathOf("all bytes.bin");
  EXPECT_EQ(host_.Run("writefile \"" + path + "\", every"), 0);
  EXPECT_EQ(host_.Run("string back = readfile(\"" + path + "\")"), 0);
  EXPECT_EQ(host_.GetString("back"), every);
  // The file is also read without the host, so that a change made by writefile and undone by
  // readfile cannot pass unnoticed.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument are needed: without them this line would
  // declare a function.
  std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, every);
  // Replacing a longer file leaves nothing of it behind.
  EXPECT_EQ(host_.Run("writefile \"" + path + "\", \"ab\""), 0);
  EXPECT_EQ(Output(host_, "print strlen(readfile(\"" + path + "\"))"), "2\n");
}

TEST_F(Builtins, FileErrorsNameTheFile) {
  // The missing file is never created. The last case names it in a writefile without a value, and
  // the check after each line shows that a refused command creates nothing.
  const std::string missing = PathOf("missing.json"), folder = folder_.generic_string();
  const std::string noFolder = PathOf("no/such.json");
  struct Case {
    std::string line;
    std::string shown;
  };
  const Case cases[] = {
      {"print readfile(\"" + missing + "\")",
       "  ** file: cannot read \"" + missing + "\": no such file\n"},
      {"string s = readfile(\"" + folder + "\")",
       "  ** file: cannot read \"" + folder + "\": it is a folder\n"},
      {"writefile \"" + folder + "\", \"x\"",
       "  ** file: cannot write \"" + folder + "\": it is a folder\n"},
      {"writefile \"" + noFolder + "\", \"x\"",
       "  ** file: cannot write \"" + noFolder + "\": no folder \"" + PathOf("no") + "\"\n"},
      {"writefile \"" + missing + "\"", "  ** syntax: writefile PATH, EXPR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Output(host_, c.line), c.shown);
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  EXPECT_TRUE(host_.AnyFailure());
}

// A file is read whole or not at all: whatever stops the reading (no memory for its bytes, a
// read that fails partway), the command fails naming the file, and the variable keeps its value.
TEST_F(Builtins, ReadFileReadsWholeOrNothing) {
  const std::string big = PathOf("big.json");
  {
    // 2 << 20 is 2097152, the size the messages below name. The inner block closes the stream, so
    // all bytes are in the file before the host reads it.
    std::ofstream out(big, std::ios::binary);
    out << std::string(size_t{2} << 20, ' ');
  }
  struct Case {
    std::string path;
    zeptest::AllocationHook refuse;
    std::string shown;
  };
  // The hook refuses only requests of 1 MiB or more: the buffer for the file's 2 MiB fails, while
  // the small strings that make up the message still get their memory.
  std::vector<Case> cases = {
      {big, [](std::size_t bytes) { return bytes >= (size_t{1} << 20); },
       "  ** file: cannot read \"" + big + "\": not enough memory for its 2097152 bytes\n"},
  };
#ifdef __linux__
  // Reading this file at offset 0 fails with an I/O error.
  cases.push_back({"/proc/self/mem", nullptr,
                   "  ** file: cannot read \"/proc/self/mem\": reading stopped after 0 bytes\n"});
#endif
  ASSERT_EQ(host_.Run("string s = \"before\""), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Two forms of the command: an assignment to a variable that exists, which must keep "before",
    // and a declaration, which must not leave a new variable t.
    for (const std::string& line :
         {"s = readfile(\"" + c.path + "\")", "string t = readfile(\"" + c.path + "\")"}) {
      // The hook is in place only while the host runs the line, and is taken away before the
      // comparison, so the test's own allocations do not meet it.
      zeptest::SetAllocationHook(c.refuse);
      const std::string shown = Output(host_, line);
      zeptest::SetAllocationHook(nullptr);
      EXPECT_EQ(shown, c.shown);
    }
    // Compared, not shown: a failure would otherwise print megabytes.
    EXPECT_TRUE(host_.GetString("s") == "before");
    EXPECT_FALSE(host_.GetString("t").has_value());
  }
  // The same file is read in full once nothing is refused, so the failure above came from the
  // refusal and not from the file.
  EXPECT_EQ(Output(host_, "print strlen(readfile(\"" + big + "\"))"), "2097152\n");
#ifdef __linux__
  // Files that say they are empty but are not are read to their end.
  EXPECT_EQ(Output(host_, "print strlen(readfile(\"/proc/self/status\")) > 100"), "1\n");
#endif
}

#if defined(__linux__)
// The same under a real limit on the process's memory, as `ulimit -v` sets it: in a child
// process whose address space ends 16 MiB beyond what it uses, a file of 32 MiB cannot be
// held, and the command says so instead of handing on the part that fitted.
TEST_F(Builtins, ReadFileUnderAMemoryLimitFailsWhole) {
  if (zeptest::kSanitizedBuild) GTEST_SKIP() << "a sanitizer's shadow memory needs no limit";
  const std::string big = PathOf("big.json");
  {
    // Written before the child process exists, and so without the limit; 32 << 20 is the 33554432
    // of the expected message.
    std::ofstream out(big, std::ios::binary);
    out << std::string(size_t{32} << 20, '1');
  }
  // Runs in the child that EXPECT_EXIT starts, so the limit ends with that process and does not
  // reach the other tests. The exit code carries the result: 0 for the expected text, 1 for
  // another text, 2 when the limit could not be set.
  const auto readUnderLimit = [&] {
    std::ifstream statm("/proc/self/statm");
    // The first number in statm is the size of the whole address space in pages; times the page
    // size it gives bytes, to which the 16 MiB of room are added.
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{16} << 20);
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) std::_Exit(2);
    const std::string shown = Output(host_, "string s = readfile(\"" + big + "\")");
    const std::string expected =
        "  ** file: cannot read \"" + big + "\": not enough memory for its 33554432 bytes\n";
    if (shown != expected) {
      std::fprintf(stderr, "shown: %s", shown.c_str());
      std::_Exit(1);
    }
    // _Exit leaves without running destructors or exit handlers, which would otherwise work under
    // the limit and could change the exit code.
    std::_Exit(0);
  };
  EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(Builtins, PrintTextShowsLineBreaksAsTheyAre) {
  struct Case {
    const char* value;
    const char* shown;
  };
  // The values are raw strings, so the host itself turns \n into a line break. A line end is added
  // only when the text does not end with one: "a\nb" and "a\nb\n" look the same, "a\n\n" keeps its
  // empty line, and an empty string prints one line break.
  const Case cases[] = {
      {R"("a\nb")", "a\nb\n"},           {R"("a\nb\n")", "a\nb\n"}, {R"("a\n\n")", "a\n\n"},
      {R"("tab\there")", "tab\there\n"}, {R"("")", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Output(host_, std::string("printtext ") + c.value), c.shown);
  }
  EXPECT_EQ(Output(host_, "printtext 1"), "  ** syntax: string expected, got a number\n");
}

TEST_F(Builtins, PrintWaveShowsOneRowPerPoint) {
  struct Case {
    const char* make;
    const char* shown;
  };
  // Values fill a wave column by column: in the 3x2 wave 1, 2, 3 go down the first column and 40,
  // 50, -6.5 down the second. Text points without a value are empty strings, a third dimension is
  // laid out as further columns, and without /N the number of values sets the length.
  const Case cases[] = {
      {"make /N=(3,2) w = {1, 2, 3, 40, 50, -6.5}",
       "wave root:w type f64 dims 3x2\n"
       "       [,0]  [,1]\n"
       "  [0]     1    40\n"
       "  [1]     2    50\n"
       "  [2]     3  -6.5\n"},
      {"make /T=text /N=(2,2) w = {\"a\", \"bb\", \"c\"}",
       "wave root:w type text dims 2x2\n"
       "       [,0]  [,1]\n"
       "  [0]  \"a\"   \"c\"\n"
       "  [1]  \"bb\"  \"\"\n"},
      {"make /T=i8 /N=(1,2,2) w = {1, 2, 3, 4}",
       "wave root:w type i8 dims 1x2x2\n"
       "       [,0,0]  [,1,0]  [,0,1]  [,1,1]\n"
       "  [0]       1       2       3       4\n"},
      {"make /T=u8 w = {7, 8}", "wave root:w type u8 dims 2\n  [0] 7\n  [1] 8\n"},
      {"make /T=f64 /N=(0) w", "wave root:w type f64 dims 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.make);
    // Each case makes w again on the same host, so this also relies on make replacing a wave of
    // another type and shape.
    ASSERT_EQ(host_.Run(c.make), 0) << host_.History();
    EXPECT_EQ(Output(host_, "printwave w"), c.shown);
  }
}

// However a line is written, the host answers it and the session goes on.
TEST_F(Builtins, NoLineAbortsTheHost) {
  // Numbers too large for their type, infinite products, NaN, negative sizes, a missing wave and
  // unfinished or overlong commands: each must end in a syntax message.
  const char* lines[] = {
      "make /T=99999999999 w",
      "make /T=-4 w",
      "make /N=(1e300) w",
      "make /N=(NaN) w",
      "make /N=(-1) w",
      "make /N=(65536,65536) w",
      "make /T=i64 w = {99999999999999999999}",
      "ticks 1e300",
      "fail request 1e30 1",
      "fail handle NaN",
      "set trailer NaN 0",
      "set version 1e12",
      "setwave nowave[0] = 1",
      "print (1",
      "string s = readfile(1)",
      "variable",
      "quit now",
  };
  // Gives the setwave line after the loop a wave that exists, so that its index is what is refused
  // and not its name.
  host_.Run("make /N=2 v");
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::string shown = Output(host_, line);
    // rfind with position 0 looks only at the start of the text, so this means "begins with".
    EXPECT_EQ(shown.rfind("  ** syntax: ", 0), 0u) << shown;
    EXPECT_EQ(Output(host_, "print 1"), "1\n");
  }
  EXPECT_EQ(Output(host_, "setwave v[1e300] = 1"), "  ** syntax: index out of range: 1e300\n");
  // "quit now" was among the lines: quit with anything after it is an error and does not end the
  // session.
  EXPECT_FALSE(host_.QuitRequested());
}

class QuitWords : public ::testing::TestWithParam<const char*> {};

TEST_P(QuitWords, EndTheSession) {
  zephost::Host host;
  EXPECT_TRUE(host.RunScript(std::string("print 1\n") + GetParam() + "\nprint 2\n"));
  EXPECT_TRUE(host.QuitRequested());
  // The three bytes are the bullet in UTF-8 that the host puts before each line it echoes. The
  // quit word is echoed, but "print 2" after it is neither echoed nor run.
  EXPECT_EQ(host.History(),
            std::string("\xE2\x80\xA2 print 1\n1\n\xE2\x80\xA2 ") + GetParam() + "\n");
  // After the end a line returns 0 yet does nothing; its echo would also end in "3\n", so the
  // search rules out both echo and output.
  EXPECT_EQ(host.Run("print 3"), 0);
  EXPECT_EQ(host.History().find("3\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Both, QuitWords, ::testing::Values("quit", "exit"));

TEST_F(Builtins, CommentsAppearOnlyWhenAsked) {
  host_.RunScript("# first\nprint 1\n");
  EXPECT_EQ(host_.History(), "\xE2\x80\xA2 print 1\n1\n");
  host_.ClearHistory();
  host_.SetShowComments(true);
  host_.RunScript("# first\nprint 1\n");
  EXPECT_EQ(host_.History(), "# first\n\xE2\x80\xA2 print 1\n1\n");
}

TEST_F(Builtins, EveryBuiltinAnswersToItsName) {
  // The table's names are what a user types: completion offers each, and its syntax line in
  // help begins with it.
  for (const char* name :
       {"print",     "printtext", "writefile", "variable",  "string", "make",    "setwave",
        "printwave", "killwave",  "waves",     "newfolder", "help",   "outline", "show",
        "quit",      "exit",      "load",      "set",       "inproc", "thread",  "message",
        "ticks",     "fail",      "counts",    "handles",   "ops",    "layout"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> offered = host_.Completions(name);
    // A name may come with longer ones, as print does with printtext, so it is looked for among
    // the offers and not compared with the whole list.
    EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end());
    EXPECT_EQ(Output(host_, std::string("help ") + name).rfind(name, 0), 0u);
  }
  host_.Run("make /T=i32 w = {1}");
  EXPECT_EQ(Output(host_, "waves"), "root:w i32 1\n");
  EXPECT_EQ(host_.Run("set waves requests"), 0) << host_.History();
}

TEST_F(Builtins, MakeHelpNamesTheTypesMakeAccepts) {
  // The names in make's help are what a user copies into /T=: each makes a wave of that type,
  // and each numeric one a complex wave with "c" after it.
  const std::string help = Output(host_, "help make");
  const size_t from = help.find("(TYPE ");
  const size_t to = help.find(", c for complex)");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << help;
  std::vector<std::string> names;
  // 6 is the length of "(TYPE ", so the stream holds just the names between the two markers.
  std::istringstream list(help.substr(from + 6, to - from - 6));
  for (std::string name; list >> name;) names.push_back(name);
  // Without this an empty list would let the loop below pass without testing a type.
  ASSERT_GT(names.size(), 1u) << help;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(host_.Run("make /T=" + name + " /N=(1) w"), 0) << host_.History();
    EXPECT_EQ(Output(host_, "waves"), "root:w " + name + " 1\n");
    // Text has no complex form, so the "c" variant is tried for the other types only.
    if (name == "text") continue;
    ASSERT_EQ(host_.Run("make /T=" + name + "c /N=(1) w"), 0) << host_.History();
    EXPECT_EQ(Output(host_, "waves"), "root:w " + name + "c 1\n");
  }
}

TEST_F(Builtins, CompletionOffersFilesInsideTheStringsOfReadfileAndWritefile) {
  std::filesystem::create_directories(folder_ / "data");
  std::ofstream(folder_ / "data" / "m.json") << "[1]";
  std::ofstream(folder_ / "data" / "n.json") << "[2]";
  std::ofstream(folder_ / "data" / ".hidden") << "";
  std::ofstream(folder_ / "out.txt") << "";
  // Joining an empty name leaves a slash at the end, so the cases can append a file name directly.
  const std::string f = PathOf("");
  using Words = std::vector<std::string>;
  struct Case {
    std::string line;
    Words words;
  };
  // A folder is offered with a slash, so typing can go on inside it; a hidden file appears only
  // once its dot is typed. The function's name matches in any case. The second string of writefile
  // is content, not a path, so it gets no offers, like a string after print.
  const Case cases[] = {
      {"print readfile(\"" + f + "da", {f + "data/"}},
      {"JSONZEP_Parse readfile( \"" + f + "data/", {f + "data/m.json", f + "data/n.json"}},
      {"JSONZEP_Parse READFILE(\"" + f + "data/m", {f + "data/m.json"}},
      {"print readfile(\"" + f + "data/.", {f + "data/.hidden"}},
      {"writefile \"" + f + "o", {f + "out.txt"}},
      {"writefile \"" + f + "out.txt\", \"" + f + "o", {}},
      {"print \"" + f + "da", {}},
      {"print readfile(\"" + f + "nothing/x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(host_.Completions(c.line), c.words);
  }
}

class WithModule : public ::testing::Test {
 protected:
  void SetUp() override { host_.AttachModule(&ZEPMain); }
  void TearDown() override {
    // The document store is one for the process, so documents not released here would outlive this
    // host and reach the next test.
    host_.Run("JSONZEP_Release /A");
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_FALSE(host_.ProtocolFaults()) << host_.History();
  }
  zephost::Host host_;
};

TEST_F(WithModule, MisspeltCommandsSuggestTheNearestName) {
  struct Case {
    const char* line;
    const char* shown;
  };
  // A suggestion is spelt as registered, whatever case was typed. One slip is enough, and so is a
  // beginning: JSONZEP_GetMax lacks nine letters of its match. A word near nothing, such as
  // frobnicate, gets the message without a suggestion.
  const Case cases[] = {
      {"JSONZEP_Pars \"1\"",
       "  ** syntax: unknown command \"JSONZEP_Pars\"; did you mean JSONZEP_Parse?\n"},
      {"jsonzep_getvalu /V 1, \"\"",
       "  ** syntax: unknown command \"jsonzep_getvalu\"; did you mean JSONZEP_GetValue?\n"},
      {"JSONZEP_GetMax 1",
       "  ** syntax: unknown command \"JSONZEP_GetMax\"; did you mean "
       "JSONZEP_GetMaxArraySize?\n"},
      {"prnt 1", "  ** syntax: unknown command \"prnt\"; did you mean print?\n"},
      {"frobnicate 1", "  ** syntax: unknown command \"frobnicate\"\n"},
      {"help pront", "  ** syntax: no command \"pront\"; did you mean print?\n"},
      // Flags: one slip of a key, and of two names as near the one the word begins.
      {"JSONZEP_GetValue /WAV=w 1, \"\"",
       "  ** syntax: unknown flag /WAV for JSONZEP_GetValue; did you mean /WAVE?\n"},
      {"JSONZEP_GetValue /TWA=w 1, \"\"",
       "  ** syntax: unknown flag /TWA for JSONZEP_GetValue; did you mean /TWAV?\n"},
      {"jsonzep_dump /in=2 1",
       "  ** syntax: unknown flag /in for JSONZEP_Dump; did you mean /IND?\n"},
      // A one-letter flag with its letter changed is no slip; nor is a word twice as long.
      {"JSONZEP_Version /Q", "  ** syntax: unknown flag /Q for JSONZEP_Version\n"},
      {"JSONZEP_Dump /INDENT=1 1", "  ** syntax: unknown flag /INDENT for JSONZEP_Dump\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Output(host_, c.line), c.shown);
  }
}

TEST_F(WithModule, HelpShowsTheRegisteredSyntaxInReadableForm) {
  EXPECT_EQ(Output(host_, "help JSONZEP_Dump"),
            "JSONZEP_Dump [/Z[=ZIn]] [/Q[=QIn]] [/IND=indent] jsonID\n"
            "  ZIn, QIn, indent, jsonID: number\n");
  EXPECT_EQ(Output(host_, "help jsonzep_getkeys"),
            "JSONZEP_GetKeys [/ESC=[escape]] [/Z[=ZIn]] [/Q[=QIn]] [/FREE] jsonID, jsonPath, "
            "dest\n"
            "  escape, ZIn, QIn, jsonID: number; jsonPath: string; dest: name of a text wave to "
            "make\n");
  EXPECT_EQ(Output(host_, "help exit"), "exit\n  end the session\n");
  std::string all = Output(host_, "help");
  // The search text starts with a line break and two spaces, so a name counts only at the start of
  // its own line, not inside another operation's syntax.
  for (const auto& op : host_.Operations())
    EXPECT_NE(all.find("\n  " + op.parsed.name), std::string::npos) << op.parsed.name;
  for (const char* b : {"  printtext EXPR", "  writefile PATH, EXPR", "  readfile(PATH)", "  quit",
                        "  help [NAME]"})
    EXPECT_NE(all.find(b), std::string::npos) << b;
}

TEST_F(WithModule, CompletionOffersNamesFlagsAndBuiltins) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* line;
    Words words;
  };
  // A bare slash offers every flag of the operation, even /Q which the line already has. After
  // help and thread, operation names are completed as at the start of a line.
  const Case cases[] = {
      {"JSONZEP_Get",
       {"JSONZEP_GetType", "JSONZEP_GetArraySize", "JSONZEP_GetValue", "JSONZEP_GetKeys",
        "JSONZEP_GetMaxArraySize"}},
      {"pri", {"print", "printtext", "printwave"}},
      {"JSONZEP_Dump /I", {"/IND"}},
      {"JSONZEP_Dump /Q /", {"/Z", "/Q", "/IND"}},
      {"help JSONZEP_V", {"JSONZEP_Version"}},
      {"thread JSONZEP_Re", {"JSONZEP_Release", "JSONZEP_Remove"}},
      {"print V_", {}},
      // Functions of expressions come with their parenthesis, wherever an expression goes.
      {"print rea", {"readfile("}},
      {"variable n = strlen(num", {"num2str("}},
      {"JSONZEP_Parse read", {"readfile("}},
      // Inside a string that is not a file name nothing is offered.
      {"print \"rea", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Words got = host_.Completions(c.line);
    // Both lists are sorted because the order of the offers is not tested here; a missing, extra
    // or repeated word still fails.
    std::sort(got.begin(), got.end());
    Words want = c.words;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
