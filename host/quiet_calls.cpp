/*
 * Runs module operations for other built-ins and turns a nonzero outcome into an exception. Run
 * builds the argument text and passes it to Call, which executes the operation, rewinds the
 * history and judges the result; Number and Text then read the output variables, before a later
 * call overwrites them. A KeptVariables around such a series copies the session's table first and
 * puts it back at destruction.
 */
#include "quiet_calls.h"

#include "text_util.h"

namespace zephost {

std::string Literal(const std::string& bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : bytes) {
    // Unsigned, or bytes from 0x80 up could count as negative and pass the test for control
    // characters.
    auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      // A newline, 0x0A, becomes \x0A: the shift picks '0', the mask picks 'A'.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Child(const std::string& path, const std::string& token) {
  std::string child = path;
  child += '/';
  child += token;
  return child;
}

std::string Unescaped(const std::string& token) {
  std::string out;
  for (size_t i = 0; i < token.size(); ++i) {
    // Each pair is decoded once, left to right: ~01 gives ~1, where replacing ~0 first and ~1
    // afterwards would give a slash.
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out += token[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

void QuietCalls::Run(const char* op, const std::string& flags, double id, const std::string& path,
                     const std::string& after) {
  Call(op, flags + " " + FormatNumber(id) + ", " + Literal(path) + after, Literal(path));
}

void QuietCalls::Call(const char* op, const std::string& rest, const std::string& where) {
  const Session::HistoryMark mark = in_.session.MarkHistory();
  int32_t result = in_.CallOperation(op, "/Z /Q " + rest);
  in_.session.RewindHistory(mark);
  // Under /Z the code is in V_flag, unless the host refused V_flag itself.
  auto flag = in_.session.LookupVariable("V_flag");
  if (result == 0 && flag && !flag->isString) result = static_cast<int32_t>(flag->number);
  if (result != 0)
    throw SyntaxFailure(std::string(builtin_) + ": " + op + " failed" +
                        (where.empty() ? "" : " at " + where) + " with " + std::to_string(result));
}

double QuietCalls::Number(const char* variable) {
  auto v = in_.session.LookupVariable(variable);
  return v && !v->isString ? v->number : -1;
}

std::string QuietCalls::Text(const char* variable) {
  auto v = in_.session.LookupVariable(variable);
  return v && v->isString ? v->text : "";
}

KeptVariables::KeptVariables(Session& session)
    : session_(session), before_(session.CopyOfVariables()) {}

KeptVariables::~KeptVariables() { session_.RestoreVariables(before_); }

}  // namespace zephost
