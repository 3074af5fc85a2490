// The command interpreter: runs a line as if typed on the host's command line. Operations are
// known only from the templates the module registered; built-ins from their table.
#include <cmath>
#include <thread>

#include "builtins.h"
#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

thread_local const std::array<int32_t, 2>* tTrailerOverride = nullptr;

bool IsAssignment(const std::string& afterWord) {
  std::string t = Trim(afterWord);
  return !t.empty() && t[0] == '=' && (t.size() < 2 || t[1] != '=');
}

}  // namespace

const std::array<int32_t, 2>*& TrailerOverride() { return tTrailerOverride; }

int64_t WholeNumber(const std::string& text, const VariableLookup& lookup,
                    const std::string& what) {
  double x = EvaluateNumber(text, lookup);
  // Beyond 2^62 a double no longer converts safely into the counters and sizes it sets.
  if (!std::isfinite(x) || std::fabs(x) > 4.6e18)
    throw SyntaxFailure(what + " out of range: " + Trim(text));
  return static_cast<int64_t>(x);
}

bool NeedsModule(const std::string& line) {
  std::string word, rest;
  SplitWord(Trim(line), word, rest);
  if (word.empty() || IsAssignment(rest)) return false;
  if (const Builtin* b = FindBuiltin(word)) return b->needsModule;
  return true;
}

void Interpreter::SyntaxError(const std::string& text) { session.AddLine("  ** syntax: " + text); }

void Interpreter::ErrorLine(int32_t code) {
  std::string text = server.ErrorText(code);
  session.AddLine("  ** error " + std::to_string(code) + (text.empty() ? "" : ": " + text));
}

int32_t Interpreter::Run(const std::string& line) {
  std::string text = Trim(line);
  if (quitRequested) return 0;
  if (text.empty()) return 0;
  if (text[0] == '#') {
    if (showComments) session.AddLine(text);
    return 0;
  }
  // The module comes in before the echo of the first line that needs it, so that its credit
  // notice precedes that line.
  if (NeedsModule(text)) server.EnsureLoaded();

  static std::atomic<int64_t> lastTag{0};
  int64_t tag = ++lastTag;
  int64_t outerTag = CurrentCommandTag();
  CurrentCommandTag() = tag;
  session.AddLine("\xE2\x80\xA2 " + text);
  int32_t result = Execute(text);
  CurrentCommandTag() = outerTag;
  size_t handlesLeft = Handles().LiveHandlesTagged(tag);
  size_t pointersLeft = Handles().LivePointersTagged(tag);
  if (handlesLeft > 0 || pointersLeft > 0) {
    session.AddFaultLine("  ** leak: " + std::to_string(handlesLeft) + " handle(s), " +
                         std::to_string(pointersLeft) + " pointer(s) left alive");
    if (result == 0) result = kSyntaxErrorResult;
  }
  if (result != 0) session.MarkFailure();
  return result;
}

int32_t Interpreter::Execute(const std::string& line) {
  std::string text = Trim(line);
  std::string word, rest;
  SplitWord(text, word, rest);
  try {
    if (word.empty()) throw SyntaxFailure("command expected");
    if (const Builtin* b = FindBuiltin(word)) return (this->*(b->handler))(Trim(rest));
    if (IsAssignment(rest)) {
      auto existing = session.LookupVariable(word);
      if (!existing) throw SyntaxFailure("unknown variable \"" + word + "\"");
      Value v = Evaluate(Trim(rest).substr(1), session.Lookup());
      if (v.isString != existing->isString)
        throw SyntaxFailure("\"" + word + "\" is a " + (existing->isString ? "string" : "number"));
      session.SetVariable(word, v);
      return 0;
    }
    if (!server.EnsureLoaded())
      throw SyntaxFailure("unknown command \"" + word + "\" (no module loaded)");
    if (const RegisteredOperation* op = session.FindOperation(word)) return RunOperation(*op, rest);
    std::string near = NearestName(word);
    throw SyntaxFailure("unknown command \"" + word + "\"" +
                        (near.empty() ? "" : "; did you mean " + near + "?"));
  } catch (const SyntaxFailure& e) {
    SyntaxError(e.what());
  } catch (const ExpressionError& e) {
    SyntaxError(e.what());
  } catch (const FileFailure& e) {
    session.AddLine(std::string("  ** file: ") + e.what());
  } catch (const std::exception& e) {
    // Whatever a line holds, the session and its history go on.
    SyntaxError(std::string("cannot run the line: ") + e.what());
  }
  return kSyntaxErrorResult;
}

}  // namespace zephost
