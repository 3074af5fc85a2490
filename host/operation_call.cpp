// Running a registered operation: the command line's flags and parameters are checked against
// the operation's template and written into a runtime parameter record for its runner.
#include <cstring>
#include <stdexcept>

#include "interpreter.h"
#include "module_code.h"
#include "nearest_name.h"
#include "text_util.h"

namespace zephost {

namespace {

// A DataFolderAndName value: the folder handle, then the wave name in 256 bytes.
constexpr int64_t kDestinationNameOffset = 8;

// One entry per template group, at the same index as in t.groups. A flag written bare has present
// set but hasValue clear.
struct Given {
  bool present = false;
  bool hasValue = false;
  std::string valueText;
};

// A flag value ends at a blank or at a slash that starts another flag, outside quotes and brackets.
size_t FlagValueEnd(const std::string& text, size_t pos) {
  // A slash ends the value only when a letter follows, so /N=4/2 keeps 4/2 as a division, while
  // /N=a/b stops after a and b is read as the next flag. Brackets keep such a division whole:
  // /N=(a/b).
  return FindTopLevel(text, pos, [](std::string_view t, size_t i) {
    return t[i] == ' ' || t[i] == '\t' ||
           (t[i] == '/' && i + 1 < t.size() && std::isalpha(static_cast<unsigned char>(t[i + 1])));
  });
}

template <typename T>
void Put(std::vector<unsigned char>& params, int64_t offset, T value) {
  // Copying bytes works at any offset, aligned or not. Nothing checks the range here: params must
  // already have its full size.
  std::memcpy(params.data() + offset, &value, sizeof(T));  // NOLINT(bugprone-sizeof-expression)
}

SyntaxFailure UnknownFlag(const Template& t, const std::string& flag) {
  std::vector<std::string> flags;
  for (const TemplateGroup& g : t.groups)
    if (g.isFlag) flags.push_back(g.name);
  // Flag names are short: one slip of a key at most.
  std::string near = NearestName(flag, flags, 1);
  return SyntaxFailure("unknown flag /" + flag + " for " + t.name +
                       (near.empty() ? "" : "; did you mean /" + near + "?"));
}

// Reads the flags at the start of `rest`; returns where the main parameters begin.
size_t ReadFlags(const Template& t, const std::string& rest, std::vector<Given>& given) {
  size_t p = 0;
  for (;;) {
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    // The first character that is neither blank nor a slash starts the main parameters. The result
    // may equal rest.size(), which the caller's substr turns into empty text.
    if (p >= rest.size() || rest[p] != '/') return p;
    ++p;
    size_t start = p;
    while (p < rest.size() && IsNameChar(rest[p])) ++p;
    std::string flag = rest.substr(start, p - start);
    if (flag.empty()) throw SyntaxFailure("flag name expected after '/'");
    const TemplateGroup* g = t.FindFlag(flag);
    if (g == nullptr) throw UnknownFlag(t, flag);
    // The pointer difference is the group's index, so FindFlag must return an element of t.groups
    // itself and given must have as many entries.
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
      // The remaining forms may stand bare: the record then gets the flag's given mark but no
      // value and no word.
      throw SyntaxFailure("flag /" + g->name + " needs a value");
    }
  }
}

void ReadMainParameters(const Template& t, const std::string& mainText, std::vector<Given>& given) {
  std::vector<std::string> mains;
  if (!mainText.empty()) mains = SplitTopLevel(mainText, ',');
  size_t mainIndex = 0;
  for (size_t i = 0; i < t.groups.size(); ++i) {
    const TemplateGroup& g = t.groups[i];
    if (g.isFlag) continue;
    // Parameters match main groups by position, and an empty piece skips an optional group. With
    // three groups, the second optional, "a,,b" fills the first and third; an empty piece for a
    // required group is an error.
    if (mainIndex < mains.size() && !(mains[mainIndex].empty() && g.optional)) {
      if (mains[mainIndex].empty()) throw SyntaxFailure(g.name + " expected");
      given[i].present = true;
      given[i].hasValue = true;
      given[i].valueText = mains[mainIndex];
    } else if (!g.optional) {
      throw SyntaxFailure(g.name + " expected");
    }
    // Skipped optional groups advance the index too, which keeps later pieces aligned. After the
    // loop it equals the number of main groups, so any further piece is one too many.
    ++mainIndex;
  }
  if (mains.size() > mainIndex) throw SyntaxFailure("too many parameters for " + t.name);
}

// For a flag it is the form that decides, since the flag itself may always be left out; for a main
// parameter it is the optional mark.
bool HasOptionalValue(const TemplateGroup& g) {
  if (g.isFlag) return g.form == FlagForm::kOptionalValue || g.form == FlagForm::kOptionalParam;
  return g.optional;
}

}  // namespace

// The record under construction and the string handles the host owns until the runner returns.
struct Interpreter::Call {
  std::vector<unsigned char> params;
  // Runs parallel to stringNames: the same index gives the handle and the name to report it by.
  std::vector<HandleType> stringHandles;
  std::vector<std::string> stringNames;
  RunningOperation running;
};

void Interpreter::ReleaseStrings(Call& call) {
  for (size_t k = 0; k < call.stringHandles.size(); ++k) {
    // A handle the module has already disposed is reported and left alone, because disposing it
    // again would release it twice.
    if (!Handles().Known(call.stringHandles[k])) {
      session.Fault("the module disposed the host's handle of string parameter " +
                    call.stringNames[k]);
    } else {
      Handles().Dispose(call.stringHandles[k]);
    }
  }
  call.stringHandles.clear();
}

// Writes one given value into the record; returns the word that follows it.
int32_t Interpreter::PutValue(Call& call, const TemplateGroup& g, const std::string& valueText) {
  // The word is 1 where the value could have been omitted and 0 where it is required; a
  // destination replaces it with its reference number.
  int32_t word = HasOptionalValue(g) ? 1 : 0;
  switch (g.type) {
    case ParamType::kNumber:
      Put<double>(call.params, g.valueOffset, EvaluateNumber(valueText, session.Lookup()));
      break;
    case ParamType::kString: {
      std::string s = EvaluateString(valueText, session.Lookup());
      HandleType h = Handles().New(static_cast<int64_t>(s.size()), true);
      if (h == nullptr)
        throw std::runtime_error("not enough memory for the " + std::to_string(s.size()) +
                                 " bytes of " + (g.isFlag ? "/" + g.name : g.name));
      // The handle's size carries the length, so no terminating zero is added. An empty string
      // still gets a handle, with nothing to copy.
      if (!s.empty()) std::memcpy(*h, s.data(), s.size());
      // Noted at once, so that a failure in a later group still releases this handle.
      call.stringHandles.push_back(h);
      call.stringNames.push_back(g.isFlag ? "/" + g.name : g.name);
      Put<HandleType>(call.params, g.valueOffset, h);
      break;
    }
    case ParamType::kWave: {
      std::string name = Trim(valueText);
      void** handle = nullptr;
      // The name _null_, in any letter case, passes a null wave on purpose; any other name must
      // belong to an existing wave.
      if (!EqualsNoCase(name, "_null_")) {
        handle = session.WithWaves([&](WaveStore& waves) -> void** {
          Wave* w = waves.Find(name);
          return w == nullptr ? nullptr : w->Handle();
        });
        if (handle == nullptr) throw SyntaxFailure("no wave \"" + name + "\"");
      }
      Put<void**>(call.params, g.valueOffset, handle);
      break;
    }
    case ParamType::kDataFolderAndName:
      word = PutDestination(call, g, Trim(valueText));
      break;
    case ParamType::kNone:
      break;
  }
  return word;
}

// The folder handle and the 256-byte name; the host gives the destination a fresh reference.
int32_t Interpreter::PutDestination(Call& call, const TemplateGroup& g, const std::string& path) {
  Folder* folder = nullptr;
  std::string name;
  if (!session.WithWaves([&](WaveStore& waves) { return waves.Resolve(path, folder, name); }))
    throw SyntaxFailure("no data folder for \"" + path + "\"");
  // At most 255 bytes, so that the 256-byte field keeps a zero at its end. That zero comes from
  // the zero-filled record, as the copy below writes only the name.
  if (name.empty() || name.size() > 255) throw SyntaxFailure("bad wave name \"" + path + "\"");
  Put<Folder*>(call.params, g.valueOffset, folder);
  std::memcpy(call.params.data() + g.valueOffset + kDestinationNameOffset, name.data(),
              name.size());
  int32_t ref = server.NextDestinationRef();
  // The reference is entered before the runner starts, with nothing attached to it yet.
  call.running.destinationRefs[ref] = nullptr;
  return ref;
}

// Orvan creates the operation's output variables before it runs the operation.
void Interpreter::MakeOutputVariables(const std::string& list, bool isString,
                                      std::vector<std::string>& allowed) {
  std::string current;
  for (char c : list) {
    if (c != ';') {
      current += c;
      continue;
    }
    // A name counts once its semicolon arrives: "V_a;V_b;" makes two variables, and text after the
    // last semicolon makes none. The allowed list holds lower case, while the variable keeps its
    // spelling.
    if (!current.empty()) {
      allowed.push_back(ToLower(current));
      session.MakeVariableOfKind(current, isString);
    }
    current.clear();
  }
}

int32_t Interpreter::RunOperation(const RegisteredOperation& op, const std::string& rest) {
  const Template& t = op.parsed;
  std::vector<Given> given(t.groups.size());
  // Both readers finish before any handle is made, so their syntax errors leave nothing to
  // release.
  size_t mainStart = ReadFlags(t, rest, given);
  ReadMainParameters(t, Trim(rest.substr(mainStart)), given);

  Call call;
  // The zeros matter: a group left out reads as not given, and a destination's name ends in a
  // zero.
  call.params.assign(static_cast<size_t>(t.RecordSize()), 0);
  call.running.op = &op;
  try {
    for (size_t i = 0; i < t.groups.size(); ++i) {
      const TemplateGroup& g = t.groups[i];
      if (!given[i].present) continue;
      Put<int32_t>(call.params, g.givenOffset, 1);
      // A negative offset marks a group without a value field.
      if (g.valueOffset < 0 || !given[i].hasValue) continue;
      // For /N=5 with an optional value, the record ends up with given 1, value 5.0 and word 1.
      Put<int32_t>(call.params, g.wordOffset, PutValue(call, g, given[i].valueText));
    }
  } catch (...) {
    // When, say, a second group names a missing wave, the string handle made for the first is
    // released here before Execute reports the error.
    ReleaseStrings(call);
    throw;
  }
  const std::array<int32_t, 2>& trailer =
      TrailerOverride() != nullptr ? *TrailerOverride() : session.settings.trailer;
  Put<int32_t>(call.params, t.trailerOffset, trailer[0]);
  Put<int32_t>(call.params, t.trailerOffset + 4, trailer[1]);
  // Made only after every parameter has been accepted, so a refused line creates no output
  // variables.
  MakeOutputVariables(op.numericVariables, false, call.running.allowedNumeric);
  MakeOutputVariables(op.stringVariables, true, call.running.allowedString);

  // Kept so that an operation run from inside another one hands the outer call its place back.
  RunningOperation* outer = CurrentRunning();
  CurrentRunning() = &call.running;
  int32_t result = 0;
  {
    // The inner block ends the module mark as soon as the runner returns, so the cleanup below
    // counts as host code again.
    const ModuleCodeScope moduleCode(true);
    result = op.runner(call.params.data());
  }
  CurrentRunning() = outer;
  ReleaseStrings(call);
  if (result != 0) ErrorLine(result);
  return result;
}

}  // namespace zephost
