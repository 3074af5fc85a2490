// `set KEY VALUE`: the host's settings, one table row each. Settings that the module reads
// while it loads must come before it.
#include <cstdio>

#include "host_impl.h"
#include "text_util.h"

namespace zephost {

namespace {

bool ParseOnOff(const std::string& text) {
  std::string v = ToLower(Trim(text));
  if (v == "on" || v == "1" || v == "yes" || v == "true") return true;
  if (v == "off" || v == "0" || v == "no" || v == "false") return false;
  throw SyntaxFailure("on or off expected, got \"" + text + "\"");
}

int32_t Int32Setting(const std::string& value, const VariableLookup& lookup, const char* what) {
  int64_t v = WholeNumber(value, lookup, what);
  if (v < INT32_MIN || v > INT32_MAX) throw SyntaxFailure(std::string(what) + " out of range");
  return static_cast<int32_t>(v);
}

std::array<uint16_t, 4> ParseFileVersion(const std::string& value) {
  unsigned a, b, c, d;
  if (std::sscanf(value.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
    throw SyntaxFailure("file version A.B.C.D expected");
  return {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
          static_cast<uint16_t>(d)};
}

struct Setting {
  const char* key;
  bool beforeLoad;
  void (*apply)(HostImpl& host, const std::string& value);
};

void SetWaveLayout(HostImpl& host, const std::string& value) {
  std::string v = ToLower(value);
  if (v != "fast" && v != "requests") throw SyntaxFailure("fast or requests expected");
  host.settings.waveLayout = v == "fast" ? WaveLayout::kFast : WaveLayout::kRequests;
  std::lock_guard lock(host.mutex);
  host.waves.SetLayoutWord(v == "fast" ? kFastLayoutWord : kOtherLayoutWord);
}

void SetStack(HostImpl& host, const std::string& value) {
  host.settings.refuseStack = EqualsNoCase(value, "refuse");
  if (!host.settings.refuseStack) host.settings.stackText = EvaluateString(value, host.Lookup());
}

void SetTrailer(HostImpl& host, const std::string& value) {
  auto w = Words(value);
  if (w.size() != 2) throw SyntaxFailure("two trailer words expected");
  host.settings.trailer = {Int32Setting(w[0], host.Lookup(), "trailer word"),
                           Int32Setting(w[1], host.Lookup(), "trailer word")};
}

void SetNewWaves(HostImpl& host, const std::string& value) {
  std::string v = ToLower(value);
  if (v != "zero" && v != "pattern") throw SyntaxFailure("zero or pattern expected");
  host.settings.patternNewWaves = v == "pattern";
}

void SetFileVersion(HostImpl& host, const std::string& value) {
  if (EqualsNoCase(value, "none")) {
    host.settings.fileVersion.reset();
  } else {
    host.settings.fileVersion = ParseFileVersion(value);
  }
}

constexpr Setting kSettings[] = {
    {"version", true,
     [](HostImpl& h, const std::string& v) {
       h.settings.hostVersion = Int32Setting(v, h.Lookup(), "version");
     }},
    {"version238", true,
     [](HostImpl& h, const std::string& v) {
       h.settings.reported238 = Int32Setting(v, h.Lookup(), "version");
     }},
    {"newwaves", false, SetNewWaves},
    {"showflags", false,
     [](HostImpl& h, const std::string& v) { h.settings.showNoticeFlags = ParseOnOff(v); }},
    {"answer238", true,
     [](HostImpl& h, const std::string& v) { h.settings.answer238 = ParseOnOff(v); }},
    {"fileversion", true, SetFileVersion},
    {"records", true,
     [](HostImpl& h, const std::string& v) { h.settings.acceptRecords = ParseOnOff(v); }},
    {"memtable", true,
     [](HostImpl& h, const std::string& v) { h.settings.fillMemoryTable = ParseOnOff(v); }},
    {"waves", false, SetWaveLayout},
    {"stack", false, SetStack},
    {"trailer", false, SetTrailer},
    {"stop-on-error", false,
     [](HostImpl& h, const std::string& v) { h.settings.stopOnError = ParseOnOff(v); }},
};

}  // namespace

int32_t HostImpl::Set(const std::string& args) {
  // Keys may hold '-' ("stop-on-error"): the key is the first word.
  auto blank = args.find_first_of(" \t");
  std::string key = ToLower(args.substr(0, blank));
  std::string value = blank == std::string::npos ? "" : Trim(args.substr(blank));
  if (key == "stop_on_error") key = "stop-on-error";
  for (const Setting& s : kSettings) {
    if (key != s.key) continue;
    if (s.beforeLoad && loadAttempted)
      throw SyntaxFailure("set " + key + " must come before the module loads");
    s.apply(*this, value);
    return 0;
  }
  throw SyntaxFailure("unknown setting \"" + key + "\"");
}

}  // namespace zephost
