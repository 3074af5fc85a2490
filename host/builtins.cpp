/*
 * Holds the fixed tables that tie each script command's name to its handler, syntax and help text,
 * and that list the functions usable in expressions. Both tables are built on the first call that
 * asks for them and stay unchanged afterwards, so callers may keep references and pointers into
 * them. Lookup by name goes through the same command table that completion walks, so a new row
 * reaches both at once. Handlers are pointers to Interpreter members and need an interpreter
 * object to be called on.
 */
#include "builtins.h"

#include "interpreter.h"
#include "text_util.h"
#include "wave_types.h"

namespace zephost {

const std::vector<Builtin>& Builtins() {
  // Must stay static and be declared before the table: the row for make keeps only the pointer
  // from c_str(), which would dangle if this string were a local or were changed later.
  static const std::string kMakeDescription =
      "make or replace a wave (TYPE " + ScriptTypeNames() + ", c for complex)";
  // Completion offers matching rows in the order they stand here, so typing "print" yields print,
  // printtext, printwave. An alias needs a row of its own with the same handler, as quit and exit
  // have.
  static const std::vector<Builtin> kBuiltins = {
      {"print", false, &Interpreter::Print, "print EXPR[, EXPR...]",
       "one history line; strings with their control bytes escaped"},
      {"printtext", false, &Interpreter::PrintText, "printtext EXPR",
       "a string as it is, its line breaks breaking the history line"},
      {"writefile", false, &Interpreter::WriteFile, "writefile PATH, EXPR",
       "write a string to a file, byte for byte (readfile(PATH) reads one)"},
      {"variable", false, &Interpreter::MakeNumber, "variable NAME = EXPR",
       "make or set a numeric variable"},
      {"string", false, &Interpreter::MakeString, "string NAME = EXPR",
       "make or set a string variable"},
      {"make", false, &Interpreter::MakeWave, "make /T=TYPE /N=(n0,...) NAME = {v0, ...}",
       kMakeDescription.c_str()},
      {"setwave", false, &Interpreter::SetWave, "setwave NAME[i0,...] = EXPR", "set one element"},
      {"printwave", false, &Interpreter::PrintWave, "printwave NAME",
       "a wave as a table, one row per point"},
      {"killwave", false, &Interpreter::KillWave, "killwave NAME", "delete a wave"},
      {"waves", false, &Interpreter::ListWaves, "waves", "list the waves"},
      {"newfolder", false, &Interpreter::NewFolder, "newfolder root:a:b", "make data folders"},
      {"help", true, &Interpreter::Help, "help [NAME]",
       "list the commands, or show the syntax of one"},
      {"outline", true, &Interpreter::Outline, "outline ID [, PATH [, DEPTH [, COUNT]]]",
       "a tree of names, kinds and values under PATH, DEPTH levels (2), COUNT per container "
       "(12, 3; 0 all)"},
      {"show", true, &Interpreter::Show, "show ID [, PATH [, IND]]",
       "the element at PATH as JSON text, as JSONZEP_Dump /IND=IND writes it (2)"},
      {"quit", false, &Interpreter::Quit, "quit", "end the session (also exit)"},
      {"exit", false, &Interpreter::Quit, "exit", "end the session"},
      {"load", false, &Interpreter::Load, "load", "load the module now"},
      {"set", false, &Interpreter::Set, "set SETTING VALUE",
       "host settings (version, records, waves, stack, trailer, ...; see "
       "host/README.md)"},
      {"inproc", false, &Interpreter::InProcedure, "inproc COMMAND",
       "run a command as from inside a procedure"},
      {"thread", false, &Interpreter::OnThread, "thread COMMAND",
       "run a command on a second thread"},
      {"message", true, &Interpreter::Message, "message CODE", "send a host message to the module"},
      {"ticks", false, &Interpreter::Ticks, "ticks N", "set the host's tick count"},
      {"fail", false, &Interpreter::FailCommand, "fail request CODE N | fail handle N | fail off",
       "make a later request or allocation fail"},
      {"counts", false, &Interpreter::Counts, "counts [reset]", "request counters"},
      {"handles", false, &Interpreter::ShowHandles, "handles", "live host handles and pointers"},
      {"ops", false, &Interpreter::ShowOperations, "ops", "the registered operations"},
      {"layout", true, &Interpreter::ShowLayout, "layout NAME",
       "the record layout of an operation"},
  };
  return kBuiltins;
}

// The result points into the static table, so the caller must not free it and it stays valid
// between calls.
const Builtin* FindBuiltin(const std::string& name) {
  // Whole names are compared, so "PRINT" finds print but "prin" finds nothing; were two rows to
  // share a name, the earlier would win.
  for (const Builtin& b : Builtins())
    if (EqualsNoCase(name, b.name)) return &b;
  return nullptr;
}

const std::vector<ExpressionFunction>& ExpressionFunctions() {
  // Completion cuts each syntax just after its first '(', so "readfile(PATH)" is offered as
  // "readfile(". An entry without a parenthesis would be cut to an empty string and never offered.
  static const std::vector<ExpressionFunction> kFunctions = {
      {"readfile(PATH)", "the bytes of a file, as a string"},
      {"strlen(S)", "the length of a string in bytes"},
      {"num2str(X)", "the shortest text that reads back as X"},
      {"char(N)", "a string of one byte"},
  };
  return kFunctions;
}

}  // namespace zephost
