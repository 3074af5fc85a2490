#include "builtins.h"

#include "host_impl.h"
#include "text_util.h"

namespace zephost {

const std::vector<Builtin>& Builtins() {
  static const std::vector<Builtin> kBuiltins = {
      {"print", false, &HostImpl::Print, "print EXPR[, EXPR...]",
       "one history line; strings with their control bytes escaped"},
      {"printtext", false, &HostImpl::PrintText, "printtext EXPR",
       "a string as it is, its line breaks breaking the history line"},
      {"writefile", false, &HostImpl::WriteFile, "writefile PATH, EXPR",
       "write a string to a file, byte for byte (readfile(PATH) reads one)"},
      {"variable", false, &HostImpl::MakeNumber, "variable NAME = EXPR",
       "make or set a numeric variable"},
      {"string", false, &HostImpl::MakeString, "string NAME = EXPR",
       "make or set a string variable"},
      {"make", false, &HostImpl::MakeWave, "make /T=TYPE /N=(n0,...) NAME = {v0, ...}",
       "make or replace a wave (TYPE text f32 f64 i8 i16 i32 i64 u8 u16 u32 u64, c for complex)"},
      {"setwave", false, &HostImpl::SetWave, "setwave NAME[i0,...] = EXPR", "set one element"},
      {"printwave", false, &HostImpl::PrintWave, "printwave NAME",
       "a wave as a table, one row per point"},
      {"killwave", false, &HostImpl::KillWave, "killwave NAME", "delete a wave"},
      {"waves", false, &HostImpl::ListWaves, "waves", "list the waves"},
      {"newfolder", false, &HostImpl::NewFolder, "newfolder root:a:b", "make data folders"},
      {"help", true, &HostImpl::Help, "help [NAME]",
       "list the commands, or show the syntax of one"},
      {"quit", false, &HostImpl::Quit, "quit", "end the session (also exit)"},
      {"exit", false, &HostImpl::Quit, "exit", "end the session"},
      {"load", false, &HostImpl::Load, "load", "load the module now"},
      {"set", false, &HostImpl::Set, "set SETTING VALUE",
       "host settings (version, records, waves, stack, trailer, ...; see host/README.md)"},
      {"inproc", false, &HostImpl::InProcedure, "inproc COMMAND",
       "run a command as from inside a procedure"},
      {"thread", false, &HostImpl::OnThread, "thread COMMAND", "run a command on a second thread"},
      {"message", true, &HostImpl::Message, "message CODE", "send a host message to the module"},
      {"ticks", false, &HostImpl::Ticks, "ticks N", "set the host's tick count"},
      {"fail", false, &HostImpl::FailCommand, "fail request CODE N | fail handle N | fail off",
       "make a later request or allocation fail"},
      {"counts", false, &HostImpl::Counts, "counts [reset]", "request counters"},
      {"handles", false, &HostImpl::ShowHandles, "handles", "live host handles and pointers"},
      {"ops", false, &HostImpl::ShowOperations, "ops", "the registered operations"},
      {"layout", true, &HostImpl::ShowLayout, "layout NAME", "the record layout of an operation"},
  };
  return kBuiltins;
}

const Builtin* FindBuiltin(const std::string& name) {
  for (const Builtin& b : Builtins())
    if (EqualsNoCase(name, b.name)) return &b;
  return nullptr;
}

const std::vector<ExpressionFunction>& ExpressionFunctions() {
  static const std::vector<ExpressionFunction> kFunctions = {
      {"readfile(PATH)", "the bytes of a file, as a string"},
      {"strlen(S)", "the length of a string in bytes"},
      {"num2str(X)", "the shortest text that reads back as X"},
      {"char(N)", "a string of one byte"},
  };
  return kFunctions;
}

}  // namespace zephost
