// `set KEY VALUE`: the host's settings, one table row each. Settings that the module reads
// while it loads must come before it.
#include <cstdio>

#include "interpreter.h"
#include "text_util.h"

namespace zephost {

namespace {

// The value is trimmed and lowercased first, so " ON " and "Yes" are accepted, but the whole word
// must match. An empty value matches neither list and throws, and the message quotes the text as
// it was given.
bool ParseOnOff(const std::string& text) {
  std::string v = ToLower(Trim(text));
  if (v == "on" || v == "1" || v == "yes" || v == "true") return true;
  if (v == "off" || v == "0" || v == "no" || v == "false") return false;
  throw SyntaxFailure("on or off expected, got \"" + text + "\"");
}

int32_t Int32Setting(const std::string& value, const VariableLookup& lookup, const char* what) {
  // The value is held in 64 bits until its range is known: 2147483648 throws here, where a direct
  // narrowing would turn it into a negative number.
  int64_t v = WholeNumber(value, lookup, what);
  if (v < INT32_MIN || v > INT32_MAX) throw SyntaxFailure(std::string(what) + " out of range");
  return static_cast<int32_t>(v);
}

std::array<uint16_t, 4> ParseFileVersion(const std::string& value) {
  unsigned a, b, c, d;
  // The count of converted fields decides. "8.0.4" gives 3, which leaves d unset, so the throw has
  // to come before the four are read.
  if (std::sscanf(value.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
    throw SyntaxFailure("file version A.B.C.D expected");
  return {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
          static_cast<uint16_t>(d)};
}

// A row of the table. The key is written in lower case, because Set lowercases what the user typed
// before comparing. The apply function gets the trimmed value, which may be empty, and rejects it
// by throwing.
struct Setting {
  const char* key;
  bool beforeLoad;
  void (*apply)(Interpreter& host, const std::string& value);
};

void SetWaveLayout(Interpreter& host, const std::string& value) {
  std::string v = ToLower(value);
  // The check precedes both changes, so an unknown word leaves the setting and the wave store's
  // layout word as they were. The two are changed together to stay in step.
  if (v != "fast" && v != "requests") throw SyntaxFailure("fast or requests expected");
  host.session.settings.waveLayout = v == "fast" ? WaveLayout::kFast : WaveLayout::kRequests;
  const uint16_t layoutWord = v == "fast" ? kFastLayoutWord : kOtherLayoutWord;
  host.session.WithWaves([layoutWord](WaveStore& waves) { waves.SetLayoutWord(layoutWord); });
}

void SetStack(Interpreter& host, const std::string& value) {
  // The bare word refuse is tested before evaluation, since any other value is taken as a string
  // expression. Refusing leaves stackText untouched.
  host.session.settings.refuseStack = EqualsNoCase(value, "refuse");
  if (!host.session.settings.refuseStack)
    host.session.settings.stackText = EvaluateString(value, host.session.Lookup());
}

void SetTrailer(Interpreter& host, const std::string& value) {
  // Blanks separate the two words, so neither expression may contain one: "1 + 2" counts as three
  // words and throws. Both are evaluated before the assignment, so a bad second word keeps the old
  // trailer.
  auto w = Words(value);
  if (w.size() != 2) throw SyntaxFailure("two trailer words expected");
  host.session.settings.trailer = {Int32Setting(w[0], host.session.Lookup(), "trailer word"),
                                   Int32Setting(w[1], host.session.Lookup(), "trailer word")};
}

void SetNewWaves(Interpreter& host, const std::string& value) {
  std::string v = ToLower(value);
  if (v != "zero" && v != "pattern") throw SyntaxFailure("zero or pattern expected");
  host.session.settings.patternNewWaves = v == "pattern";
}

void SetFileVersion(Interpreter& host, const std::string& value) {
  if (EqualsNoCase(value, "none")) {
    host.session.settings.fileVersion.reset();
  } else {
    host.session.settings.fileVersion = ParseFileVersion(value);
  }
}

// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// A new setting needs only a row here, with beforeLoad true if the module reads it while loading.
constexpr Setting kSettings[] = {
    {"version", true,
     [](Interpreter& h, const std::string& v) {
       h.session.settings.hostVersion = Int32Setting(v, h.session.Lookup(), "version");
     }},
    {"version238", true,
     [](Interpreter& h, const std::string& v) {
       h.session.settings.reported238 = Int32Setting(v, h.session.Lookup(), "version");
     }},
    {"newwaves", false, SetNewWaves},
    {"showflags", false,
     [](Interpreter& h, const std::string& v) {
       h.session.settings.showNoticeFlags = ParseOnOff(v);
     }},
    {"answer238", true,
     [](Interpreter& h, const std::string& v) { h.session.settings.answer238 = ParseOnOff(v); }},
    {"fileversion", true, SetFileVersion},
    {"records", true,
     [](Interpreter& h, const std::string& v) {
       h.session.settings.acceptRecords = ParseOnOff(v);
     }},
    {"memtable", true,
     [](Interpreter& h, const std::string& v) {
       h.session.settings.fillMemoryTable = ParseOnOff(v);
     }},
    {"waves", false, SetWaveLayout},
    {"stack", false, SetStack},
    {"trailer", false, SetTrailer},
    {"stop-on-error", false,
     [](Interpreter& h, const std::string& v) { h.session.settings.stopOnError = ParseOnOff(v); }},
};

}  // namespace

int32_t Interpreter::Set(const std::string& args) {
  // Keys may hold '-' ("stop-on-error"): the key is the first word.
  auto blank = args.find_first_of(" \t");
  std::string key = ToLower(args.substr(0, blank));
  // Without a blank the key is the whole text and the value is empty. The test is needed because
  // substr throws when it starts at npos.
  std::string value = blank == std::string::npos ? "" : Trim(args.substr(blank));
  if (key == "stop_on_error") key = "stop-on-error";
  for (const Setting& s : kSettings) {
    if (key != s.key) continue;
    // Checked before apply runs, so a setting that comes too late changes nothing.
    if (s.beforeLoad && server.LoadAttempted())
      throw SyntaxFailure("set " + key + " must come before the module loads");
    s.apply(*this, value);
    return 0;
  }
  throw SyntaxFailure("unknown setting \"" + key + "\"");
}

}  // namespace zephost
