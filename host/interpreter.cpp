// The command interpreter: runs a line as if typed on the host's command line. Operations are
// known only from the templates the module registered.
#include <cctype>
#include <cstring>
#include <thread>

#include "host_impl.h"
#include "text_util.h"

namespace zephost {

namespace {

constexpr int32_t kSyntaxErrorResult = -1;

thread_local RunningOperation* tRunning = nullptr;
thread_local const std::array<int32_t, 2>* tTrailerOverride = nullptr;

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct SyntaxFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits "word rest" where word is the leading name.
void SplitWord(const std::string& line, std::string& word, std::string& rest) {
  size_t i = 0;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  word = line.substr(0, i);
  rest = line.substr(i);
}

// A flag value ends at a blank or at a slash that starts another flag, outside quotes and brackets.
size_t FlagValueEnd(const std::string& text, size_t pos) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '(' || c == '{' || c == '[')
      ++depth;
    else if (c == ')' || c == '}' || c == ']')
      --depth;
    else if (depth == 0 && (c == ' ' || c == '\t' ||
                            (c == '/' && i + 1 < text.size() &&
                             std::isalpha(static_cast<unsigned char>(text[i + 1])))))
      return i;
  }
  return text.size();
}

template <typename T>
void Put(std::vector<unsigned char>& params, int64_t offset, T value) {
  std::memcpy(params.data() + offset, &value, sizeof(T));  // NOLINT(bugprone-sizeof-expression)
}

bool ParseOnOff(const std::string& text) {
  std::string v = ToLower(Trim(text));
  if (v == "on" || v == "1" || v == "yes" || v == "true") return true;
  if (v == "off" || v == "0" || v == "no" || v == "false") return false;
  throw SyntaxFailure("on or off expected, got \"" + text + "\"");
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// Whether a line runs an operation or otherwise needs the module. Lines prefixed with `thread` or
// `inproc` load it when they run, after their echo.
bool NeedsModule(const std::string& line) {
  std::string word, rest;
  SplitWord(Trim(line), word, rest);
  if (EqualsNoCase(word, "thread") || EqualsNoCase(word, "inproc")) return false;
  if (EqualsNoCase(word, "message") || EqualsNoCase(word, "layout")) return true;
  static const char* const kBuiltins[] = {
      "print",   "variable", "string",    "load", "set",     "ticks",     "fail",     "counts",
      "handles", "ops",      "newfolder", "make", "setwave", "printwave", "killwave", "waves"};
  for (const char* b : kBuiltins)
    if (EqualsNoCase(word, b)) return false;
  std::string afterWord = Trim(rest);
  bool assignment =
      !afterWord.empty() && afterWord[0] == '=' && (afterWord.size() < 2 || afterWord[1] != '=');
  return !word.empty() && !assignment;
}

}  // namespace

RunningOperation*& CurrentRunning() { return tRunning; }

void HostImpl::SyntaxError(const std::string& text) { AddLine("  ** syntax: " + text); }

void HostImpl::ErrorLine(int32_t code) {
  std::string text = ErrorText(code);
  AddLine("  ** error " + std::to_string(code) + (text.empty() ? "" : ": " + text));
}

std::optional<Value> HostImpl::LookupVariable(const std::string& name) {
  std::lock_guard lock(mutex);
  auto it = variables.find(ToLower(name));
  if (it == variables.end()) return std::nullopt;
  return it->second.isString ? Value::Text(it->second.text) : Value::Number(it->second.number);
}

VariableLookup HostImpl::Lookup() {
  return [this](const std::string& name) { return LookupVariable(name); };
}

void HostImpl::SetVariable(const std::string& name, const Value& v) {
  std::lock_guard lock(mutex);
  Variable& var = variables[ToLower(name)];
  if (var.name.empty()) var.name = name;
  var.isString = v.isString;
  var.number = v.number;
  var.text = v.text;
}

int32_t HostImpl::Run(const std::string& line) {
  std::string text = Trim(line);
  if (text.empty() || text[0] == '#') return 0;
  std::string word, rest;
  SplitWord(text, word, rest);
  // The module comes in before the echo of the first line that needs it, so that its credit
  // notice precedes that line.
  if (NeedsModule(text)) EnsureLoaded();

  static std::atomic<int64_t> lastTag{0};
  int64_t tag = ++lastTag;
  int64_t outerTag = CurrentCommandTag();
  CurrentCommandTag() = tag;
  AddLine("\xE2\x80\xA2 " + text);
  int32_t result = Execute(text);
  CurrentCommandTag() = outerTag;
  size_t handlesLeft = Handles().LiveHandlesTagged(tag);
  size_t pointersLeft = Handles().LivePointersTagged(tag);
  std::lock_guard lock(mutex);
  if (handlesLeft > 0 || pointersLeft > 0) {
    AddLine("  ** leak: " + std::to_string(handlesLeft) + " handle(s), " +
            std::to_string(pointersLeft) + " pointer(s) left alive");
    protocolFault = true;
    anyFailure = true;
    if (result == 0) result = kSyntaxErrorResult;
  }
  if (result != 0) anyFailure = true;
  return result;
}

int32_t HostImpl::Execute(const std::string& line) {
  std::string text = Trim(line);
  std::string word, rest;
  SplitWord(text, word, rest);
  try {
    if (word.empty()) throw SyntaxFailure("command expected");
    bool handled = false;
    int32_t r = RunBuiltin(word, rest, handled);
    if (handled) return r;
    r = RunWaveBuiltin(word, rest, handled);
    if (handled) return r;
    std::string afterWord = Trim(rest);
    if (!afterWord.empty() && afterWord[0] == '=' &&
        (afterWord.size() < 2 || afterWord[1] != '=')) {
      auto existing = LookupVariable(word);
      if (!existing) throw SyntaxFailure("unknown variable \"" + word + "\"");
      Value v = Evaluate(afterWord.substr(1), Lookup());
      if (v.isString != existing->isString)
        throw SyntaxFailure("\"" + word + "\" is a " + (existing->isString ? "string" : "number"));
      SetVariable(word, v);
      return 0;
    }
    if (!EnsureLoaded()) throw SyntaxFailure("unknown command \"" + word + "\" (no module loaded)");
    for (const auto& op : operations)
      if (EqualsNoCase(op.parsed.name, word)) return RunOperation(op, rest);
    throw SyntaxFailure("unknown command \"" + word + "\"");
  } catch (const SyntaxFailure& e) {
    SyntaxError(e.what());
  } catch (const ExpressionError& e) {
    SyntaxError(e.what());
  }
  return kSyntaxErrorResult;
}

int32_t HostImpl::RunOperation(const RegisteredOperation& op, const std::string& rest) {
  const Template& t = op.parsed;
  struct Given {
    bool present = false;
    bool hasValue = false;
    std::string valueText;
  };
  std::vector<Given> given(t.groups.size());
  size_t p = 0;
  for (;;) {
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    if (p >= rest.size() || rest[p] != '/') break;
    ++p;
    size_t start = p;
    while (p < rest.size() && IsNameChar(rest[p])) ++p;
    std::string flag = rest.substr(start, p - start);
    if (flag.empty()) throw SyntaxFailure("flag name expected after '/'");
    const TemplateGroup* g = t.FindFlag(flag);
    if (g == nullptr) throw SyntaxFailure("unknown flag /" + flag + " for " + t.name);
    Given& gv = given[static_cast<size_t>(g - t.groups.data())];
    if (gv.present) throw SyntaxFailure("flag /" + g->name + " given twice");
    gv.present = true;
    if (p < rest.size() && rest[p] == '=') {
      ++p;
      size_t end = FlagValueEnd(rest, p);
      gv.hasValue = true;
      gv.valueText = rest.substr(p, end - p);
      p = end;
      if (gv.valueText.empty()) throw SyntaxFailure("value expected after /" + g->name + "=");
      if (g->form == FlagForm::kAlone) throw SyntaxFailure("flag /" + g->name + " takes no value");
    } else if (g->form == FlagForm::kRequiredValue) {
      throw SyntaxFailure("flag /" + g->name + " needs a value");
    }
  }
  std::string mainText = Trim(rest.substr(p));
  std::vector<std::string> mains;
  if (!mainText.empty()) mains = SplitTopLevel(mainText, ',');
  size_t mainIndex = 0;
  for (size_t i = 0; i < t.groups.size(); ++i) {
    const TemplateGroup& g = t.groups[i];
    if (g.isFlag) continue;
    if (mainIndex < mains.size() && !(mains[mainIndex].empty() && g.optional)) {
      if (mains[mainIndex].empty()) throw SyntaxFailure(g.name + " expected");
      given[i].present = true;
      given[i].hasValue = true;
      given[i].valueText = mains[mainIndex];
    } else if (!g.optional) {
      throw SyntaxFailure(g.name + " expected");
    }
    ++mainIndex;
  }
  if (mains.size() > mainIndex) throw SyntaxFailure("too many parameters for " + t.name);

  std::vector<unsigned char> params(static_cast<size_t>(t.RecordSize()), 0);
  std::vector<HandleType> stringHandles;
  std::vector<std::string> stringNames;
  RunningOperation running;
  running.op = &op;
  auto releaseStrings = [&]() {
    for (size_t k = 0; k < stringHandles.size(); ++k) {
      if (!Handles().Known(stringHandles[k])) {
        Fault("the module disposed the host's handle of string parameter " + stringNames[k]);
      } else {
        Handles().Dispose(stringHandles[k]);
      }
    }
    stringHandles.clear();
  };
  try {
    for (size_t i = 0; i < t.groups.size(); ++i) {
      const TemplateGroup& g = t.groups[i];
      const Given& gv = given[i];
      if (!gv.present) continue;
      Put<int32_t>(params, g.givenOffset, 1);
      if (g.valueOffset < 0 || !gv.hasValue) continue;
      int32_t word = 0;
      bool optionalValue = (g.isFlag && (g.form == FlagForm::kOptionalValue ||
                                         g.form == FlagForm::kOptionalParam)) ||
                           (!g.isFlag && g.optional);
      if (optionalValue) word = 1;
      switch (g.type) {
        case ParamType::kNumber:
          Put<double>(params, g.valueOffset, EvaluateNumber(gv.valueText, Lookup()));
          break;
        case ParamType::kString: {
          std::string s = EvaluateString(gv.valueText, Lookup());
          HandleType h = Handles().New(static_cast<int64_t>(s.size()), true);
          if (!s.empty()) std::memcpy(*h, s.data(), s.size());
          stringHandles.push_back(h);
          stringNames.push_back(g.isFlag ? "/" + g.name : g.name);
          Put<HandleType>(params, g.valueOffset, h);
          break;
        }
        case ParamType::kWave: {
          std::string name = Trim(gv.valueText);
          void** handle = nullptr;
          if (!EqualsNoCase(name, "_null_")) {
            std::lock_guard lock(mutex);
            Wave* w = waves.Find(name);
            if (w == nullptr) throw SyntaxFailure("no wave \"" + name + "\"");
            handle = w->Handle();
          }
          Put<void**>(params, g.valueOffset, handle);
          break;
        }
        case ParamType::kDataFolderAndName: {
          std::string path = Trim(gv.valueText);
          Folder* folder = nullptr;
          std::string name;
          {
            std::lock_guard lock(mutex);
            if (!waves.Resolve(path, folder, name))
              throw SyntaxFailure("no data folder for \"" + path + "\"");
          }
          if (name.empty() || name.size() > 255)
            throw SyntaxFailure("bad wave name \"" + path + "\"");
          Put<Folder*>(params, g.valueOffset, folder);
          std::memcpy(params.data() + g.valueOffset + 8, name.data(), name.size());
          word = nextDestinationRef++;
          running.destinationRefs[word] = nullptr;
          break;
        }
        case ParamType::kNone:
          break;
      }
      Put<int32_t>(params, g.wordOffset, word);
    }
  } catch (...) {
    releaseStrings();
    throw;
  }
  const std::array<int32_t, 2>& trailer =
      tTrailerOverride != nullptr ? *tTrailerOverride : settings.trailer;
  Put<int32_t>(params, t.trailerOffset, trailer[0]);
  Put<int32_t>(params, t.trailerOffset + 4, trailer[1]);

  // Orvan creates the operation's output variables before it runs the operation.
  auto makeVariables = [&](const std::string& list, bool isString,
                           std::vector<std::string>& allowed) {
    std::string current;
    for (char c : list) {
      if (c != ';') {
        current += c;
        continue;
      }
      if (!current.empty()) {
        allowed.push_back(ToLower(current));
        std::lock_guard lock(mutex);
        auto it = variables.find(ToLower(current));
        if (it == variables.end() || it->second.isString != isString)
          SetVariable(current, isString ? Value::Text("") : Value::Number(0));
      }
      current.clear();
    }
  };
  makeVariables(op.numericVariables, false, running.allowedNumeric);
  makeVariables(op.stringVariables, true, running.allowedString);

  RunningOperation* outer = tRunning;
  tRunning = &running;
  int32_t result = op.runner(params.data());
  tRunning = outer;
  releaseStrings();
  CheckDestinations(running);
  if (result != 0) ErrorLine(result);
  return result;
}

int32_t HostImpl::RunBuiltin(const std::string& wordIn, const std::string& rest, bool& handled) {
  handled = true;
  std::string word = ToLower(wordIn);
  std::string args = Trim(rest);
  if (word == "print") {
    std::string out;
    bool first = true;
    for (const auto& item : SplitTopLevel(args, ',')) {
      Value v = Evaluate(item, Lookup());
      if (!first) out += "  ";
      first = false;
      out += v.isString ? EscapeBytes(v.text) : FormatNumber(v.number);
    }
    AddLine(out);
    return 0;
  }
  if (word == "variable" || word == "string") {
    std::string name, after;
    SplitWord(args, name, after);
    if (name.empty()) throw SyntaxFailure("variable name expected");
    after = Trim(after);
    Value v = word == "string" ? Value::Text("") : Value::Number(0);
    if (!after.empty()) {
      if (after[0] != '=') throw SyntaxFailure("'=' expected");
      v = Evaluate(after.substr(1), Lookup());
      if (v.isString != (word == "string"))
        throw SyntaxFailure(word == "string" ? "string expected" : "number expected");
    }
    SetVariable(name, v);
    return 0;
  }
  if (word == "load") {
    if (!EnsureLoaded()) {
      AddLine("  ** cannot load the module: " + loadError);
      return kSyntaxErrorResult;
    }
    return resultWord == 0 ? 0 : static_cast<int32_t>(resultWord);
  }
  if (word == "set") {
    std::string key, value;
    SplitWord(args, key, value);
    key = ToLower(key);
    value = Trim(value);
    auto beforeLoad = [&]() {
      if (loadAttempted) throw SyntaxFailure("set " + key + " must come before the module loads");
    };
    if (key == "version") {
      beforeLoad();
      settings.hostVersion = static_cast<int32_t>(EvaluateNumber(value, Lookup()));
    } else if (key == "version238") {
      beforeLoad();
      settings.reported238 = static_cast<int32_t>(EvaluateNumber(value, Lookup()));
    } else if (key == "newwaves") {
      std::string v = ToLower(value);
      if (v != "zero" && v != "pattern") throw SyntaxFailure("zero or pattern expected");
      settings.patternNewWaves = v == "pattern";
    } else if (key == "showflags") {
      settings.showNoticeFlags = ParseOnOff(value);
    } else if (key == "answer238") {
      beforeLoad();
      settings.answer238 = ParseOnOff(value);
    } else if (key == "fileversion") {
      beforeLoad();
      if (EqualsNoCase(value, "none")) {
        settings.fileVersion.reset();
      } else {
        std::array<uint16_t, 4> v{};
        unsigned a, b, c, d;
        if (std::sscanf(value.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
          throw SyntaxFailure("file version A.B.C.D expected");
        v = {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
             static_cast<uint16_t>(d)};
        settings.fileVersion = v;
      }
    } else if (key == "records") {
      beforeLoad();
      settings.acceptRecords = ParseOnOff(value);
    } else if (key == "memtable") {
      beforeLoad();
      settings.fillMemoryTable = ParseOnOff(value);
    } else if (key == "waves") {
      std::string v = ToLower(value);
      if (v != "fast" && v != "requests") throw SyntaxFailure("fast or requests expected");
      settings.waveLayout = v == "fast" ? WaveLayout::kFast : WaveLayout::kRequests;
      std::lock_guard lock(mutex);
      waves.SetLayoutWord(v == "fast" ? kFastLayoutWord : kOtherLayoutWord);
    } else if (key == "stack") {
      if (EqualsNoCase(value, "refuse")) {
        settings.refuseStack = true;
      } else {
        settings.refuseStack = false;
        settings.stackText = EvaluateString(value, Lookup());
      }
    } else if (key == "trailer") {
      auto w = Words(value);
      if (w.size() != 2) throw SyntaxFailure("two trailer words expected");
      settings.trailer = {static_cast<int32_t>(EvaluateNumber(w[0], Lookup())),
                          static_cast<int32_t>(EvaluateNumber(w[1], Lookup()))};
    } else if (key == "stop_on_error" || ToLower(args).rfind("stop-on-error", 0) == 0) {
      std::string v = key == "stop_on_error" ? value : Trim(args.substr(13));
      settings.stopOnError = ParseOnOff(v);
    } else {
      throw SyntaxFailure("unknown setting \"" + key + "\"");
    }
    return 0;
  }
  if (word == "inproc") {
    static const std::array<int32_t, 2> kInProcedure = {1, 1};
    const auto* outer = tTrailerOverride;
    tTrailerOverride = &kInProcedure;
    int32_t r = Execute(args);
    tTrailerOverride = outer;
    return r;
  }
  if (word == "thread") {
    int32_t r = 0;
    // ZEPMain must run on the host's main thread, never on the worker.
    std::string inner, innerRest;
    SplitWord(args, inner, innerRest);
    if (!inner.empty() && (NeedsModule(args) || EqualsNoCase(inner, "inproc"))) EnsureLoaded();
    int64_t tag = CurrentCommandTag();
    std::thread worker([&]() {
      CurrentCommandTag() = tag;
      r = Execute(args);
    });
    worker.join();
    return r;
  }
  if (word == "message") {
    // Host message to the module: the code goes into the record, the module answers in the
    // result word.
    if (!EnsureLoaded()) throw SyntaxFailure("no module loaded");
    int16_t code = static_cast<int16_t>(EvaluateNumber(args, Lookup()));
    void (*entry)() = nullptr;
    std::memcpy(&entry, record + 26, sizeof entry);
    if (entry == nullptr) throw SyntaxFailure("the module gave no message entry");
    std::memcpy(record + 50, &code, sizeof code);
    int64_t poison = -12345;
    std::memcpy(record + 6, &poison, sizeof poison);
    entry();
    int64_t answer;
    std::memcpy(&answer, record + 6, sizeof answer);
    AddLine("message " + std::to_string(code) + " answered " + std::to_string(answer));
    return 0;
  }
  if (word == "ticks") {
    SetTicks(static_cast<uint32_t>(EvaluateNumber(args, Lookup())));
    return 0;
  }
  if (word == "fail") {
    auto w = Words(args);
    if (w.size() == 1 && EqualsNoCase(w[0], "off")) {
      owner.CancelFaults();
    } else if (w.size() == 3 && EqualsNoCase(w[0], "request")) {
      owner.FailRequest(static_cast<int32_t>(EvaluateNumber(w[1], Lookup())),
                        static_cast<int>(EvaluateNumber(w[2], Lookup())));
    } else if (w.size() == 2 && EqualsNoCase(w[0], "handle")) {
      owner.FailHandleAllocation(static_cast<int>(EvaluateNumber(w[1], Lookup())));
    } else {
      throw SyntaxFailure("fail request CODE N | fail handle N | fail off");
    }
    return 0;
  }
  if (word == "counts") {
    if (EqualsNoCase(args, "reset")) {
      owner.ResetRequestCounts();
      return 0;
    }
    if (!args.empty()) throw SyntaxFailure("counts or counts reset");
    for (const auto& [code, n] : owner.RequestCounts())
      AddLine(std::to_string(code) + ": " + std::to_string(n));
    return 0;
  }
  if (word == "handles") {
    AddLine("handles " + std::to_string(Handles().LiveHandles()) + " pointers " +
            std::to_string(Handles().LivePointers()));
    return 0;
  }
  if (word == "ops") {
    for (const auto& op : operations)
      AddLine(op.parsed.name + " " + std::to_string(op.recordSize) + " " +
              std::to_string(op.options));
    return 0;
  }
  if (word == "layout") {
    EnsureLoaded();
    for (const auto& op : operations) {
      if (!EqualsNoCase(op.parsed.name, args)) continue;
      std::string text = op.parsed.LayoutText();
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        AddLine(text.substr(start, end - start));
        start = end + 1;
      }
      return 0;
    }
    throw SyntaxFailure("no operation \"" + args + "\"");
  }
  handled = false;
  return 0;
}

bool Host::RunScript(const std::string& text) {
  bool ok = true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    bool failedBefore = AnyFailure();
    int32_t r = Run(line);
    bool failed = r != 0 || (!failedBefore && AnyFailure());
    if (failed) ok = false;
    if (failed && impl_->settings.stopOnError) break;
  }
  return ok;
}

}  // namespace zephost
