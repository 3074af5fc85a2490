// Sequences of operations against a few documents and waves, through the host's own command
// interpreter and the real runners. The input is read line by line: a line that is already a
// command (an operation or a wave built-in, as in the transcript tests that seed the corpus)
// runs as written; any other line is bytes that choose an operation, its flags, numbers,
// paths, strings and waves. After every step nothing may be left alive in the host, the
// result must be a code the module documents, and a failed operation must have left every
// document exactly as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "store_snapshot.h"

namespace {

constexpr std::size_t kMaxSteps = 48;
constexpr double kUnsetFlag = -123456.0;  // V_flag before each step, to see what /Z put there

// Numbers that sit on the edges of the conversions, as the host's expressions write them.
const char* const kNumbers[] = {
    "0",    "-0",     "1",    "-1",    "2",    "3.7",      "-3.7",    "0.5",     "-0.5",
    "1e-9", "NaN",    "Inf",  "-Inf",  "2^31", "2^31-1",   "-2^31",   "-2^31-1", "2^32",
    "2^53", "2^53+2", "2^63", "-2^63", "2^64", "1e15",     "1e308",   "-1e308",  "10",
    "11",   "5",      "6",    "3",     "4",    "4.9e-324", "1e300*10"};

const char* const kPathTokens[] = {"",
                                   "a",
                                   "b",
                                   "0",
                                   "1",
                                   "2",
                                   "-",
                                   "~0",
                                   "~1",
                                   "~",
                                   "~2",
                                   "a~b",
                                   " ",
                                   "00",
                                   "01",
                                   "-1",
                                   "1e3",
                                   "99999999999999999999",
                                   "18446744073709551615",
                                   "\xC3\xA9",
                                   "\xFF",
                                   "key",
                                   "x/y"};

const char* const kWaveTypes[] = {"text", "f32", "f64",  "i8",   "i16",  "i32", "i64",   "u8",
                                  "u16",  "u32", "u64",  "f32c", "f64c", "i8c", "i16c",  "i32c",
                                  "i64c", "u8c", "u16c", "u32c", "u64c", "256", "16384", "64"};

const char* const kJsonTexts[] = {"{}",
                                  "[]",
                                  "null",
                                  "true",
                                  "1",
                                  "-1",
                                  "1.5",
                                  "\"s\"",
                                  "[1,2,3]",
                                  "[[1,2],[3]]",
                                  "[[1,2],[3,4]]",
                                  "[[[1]],[[2,3]]]",
                                  "{\"a\":{\"b\":[1,{\"c\":null}]}}",
                                  "[1,\"x\",true,null,{}]",
                                  "[18446744073709551615,-9223372036854775808]",
                                  "[\"NaN\",\"Inf\",\"-Inf\",1e308]",
                                  "{\"\":0,\"a/b\":1,\"m~n\":2}",
                                  "[[],[]]",
                                  "[[1,[2]],3]",
                                  "\"\\u00e9\"",
                                  "[0.1,1e-300,123456789012345678]"};

// A string literal of the host's script language holding exactly these bytes.
std::string Quote(const std::string& bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

class StepWriter {
 public:
  StepWriter(FuzzedDataProvider& in, const std::vector<double>& ids) : in_(in), ids_(ids) {}

  std::string Number() {
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return "(" + std::to_string(in_.ConsumeIntegralInRange<int64_t>(-3, 12)) + ")";
      case 1: {
        const double x = in_.ConsumeFloatingPoint<double>();
        if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
        char text[40];
        std::snprintf(text, sizeof text, "(%.17g)", x);
        return text;
      }
      default:
        return kNumbers[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kNumbers) - 1)];
    }
  }

  std::string Id() {
    if (!ids_.empty() && in_.ConsumeBool()) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g",
                    ids_[in_.ConsumeIntegralInRange<std::size_t>(0, ids_.size() - 1)]);
      return text;
    }
    return Number();
  }

  std::string PathBytes() {
    std::string path;
    switch (in_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return in_.ConsumeRandomLengthString(64);
      case 1: {  // deep: the same token many times
        const std::string token = in_.ConsumeBool() ? "0" : "a";
        const int depth = in_.ConsumeIntegralInRange(1, 1100);
        for (int i = 0; i < depth; ++i) path += "/" + token;
        return path;
      }
      default: {
        const bool leadingSlash = in_.ConsumeBool();
        const int tokens = in_.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < tokens; ++i) {
          if (i > 0 || leadingSlash) path += "/";
          path +=
              kPathTokens[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kPathTokens) - 1)];
        }
        return path;
      }
    }
  }
  std::string Path() { return Quote(PathBytes()); }

  std::string JsonText() {
    if (in_.ConsumeBool()) return in_.ConsumeRandomLengthString(256);
    return kJsonTexts[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kJsonTexts) - 1)];
  }

  std::string WaveName() { return "w" + std::to_string(in_.ConsumeIntegralInRange(0, 3)); }
  std::string WaveOrNull() { return in_.ConsumeIntegralInRange(0, 7) == 0 ? "_null_" : WaveName(); }

  // The runner's flags, written and valued in every way the template allows.
  std::string RunnerFlags(bool hasQuiet) {
    std::string flags;
    switch (in_.ConsumeIntegralInRange(0, 5)) {
      case 1:
        flags += " /Z";
        break;
      case 2:
        flags += " /Z=" + Number();
        break;
      default:
        break;
    }
    if (hasQuiet) {
      switch (in_.ConsumeIntegralInRange(0, 4)) {
        case 1:
          flags += " /Q";
          break;
        case 2:
          flags += " /Q=" + Number();
          break;
        default:
          break;
      }
    }
    return flags;
  }

  std::string MakeWave() {
    const std::string type =
        kWaveTypes[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kWaveTypes) - 1)];
    const int dims = in_.ConsumeIntegralInRange(1, 4);
    std::string shape = " /N=(";
    int64_t points = 1;
    for (int d = 0; d < dims; ++d) {
      const int n = in_.ConsumeIntegralInRange(0, 4);
      points *= n;
      shape += (d > 0 ? "," : "") + std::to_string(n);
    }
    shape += ")";
    std::string line = "make /T=" + type + shape + " " + WaveName();
    if (points > 0 && in_.ConsumeBool()) {
      const bool text = type == "text";
      const bool complex = type.back() == 'c';
      line += " = {";
      for (int64_t i = 0; i < points * (complex ? 2 : 1); ++i) {
        if (i > 0) line += ", ";
        line += text ? Quote(in_.ConsumeRandomLengthString(8)) : Number();
      }
      line += "}";
    }
    return line;
  }

  std::string Operation() {
    const auto id = [&] { return Id(); };
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 0:
        return "JSONZEP_New" + RunnerFlags(true);
      case 1:
        return "JSONZEP_Parse" + RunnerFlags(true) + " " + Quote(JsonText());
      case 2:
        return "JSONZEP_Release" + RunnerFlags(true) + (in_.ConsumeBool() ? " /A" : "") +
               (in_.ConsumeBool() ? " " + id() : "");
      case 3:
        return "JSONZEP_Dump" + RunnerFlags(true) + (in_.ConsumeBool() ? " /IND=" + Number() : "") +
               " " + id();
      case 4:
        return "JSONZEP_GetType" + RunnerFlags(true) + " " + id() + ", " + Path();
      case 5:
        return "JSONZEP_GetArraySize" + RunnerFlags(true) + " " + id() + ", " + Path();
      case 6:
        return "JSONZEP_Remove" + RunnerFlags(true) + " " + id() + ", " + Path();
      case 7:
        return "JSONZEP_AddTree" + RunnerFlags(true) + " /T=" + Number() + " " + id() + ", " +
               Path();
      case 8:
        return AddValue();
      case 9:
        return GetValue();
      case 10:
        return "JSONZEP_GetKeys" +
               std::string(in_.ConsumeBool() ? (in_.ConsumeBool() ? " /ESC" : " /ESC=" + Number())
                                             : "") +
               RunnerFlags(true) + (in_.ConsumeBool() ? " /FREE" : "") + " " + id() + ", " +
               Path() + ", " + WaveName();
      case 11:
        return "JSONZEP_GetMaxArraySize" + RunnerFlags(true) + (in_.ConsumeBool() ? " /FREE" : "") +
               " " + id() + ", " + Path() + ", " + WaveName();
      case 12:
        return "JSONZEP_Version" + RunnerFlags(false);
      case 13:
      case 14:
        return MakeWave();
      default:
        return "killwave " + WaveName();
    }
  }

  std::string AddValue() {
    std::string line = "JSONZEP_AddValue" + RunnerFlags(true);
    // Usually one value flag, sometimes none or two, so that the count check is reached too.
    const int values = in_.ConsumeIntegralInRange(0, 9) == 0 ? 2 : 1;
    for (int v = 0; v < values; ++v) {
      switch (in_.ConsumeIntegralInRange(0, 8)) {
        case 0:
          line += " /B=" + Number();
          break;
        case 1:
          line += " /I=" + Number();
          break;
        case 2:
          line += " /N";
          break;
        case 3:
          line += " /T=" + Quote(in_.ConsumeRandomLengthString(32));
          break;
        case 4:
          line += " /V=" + Number();
          break;
        case 5:
          line += " /WAVE=" + WaveOrNull();
          break;
        case 6:
          line += " /L=" + WaveOrNull();
          break;
        case 7:
          line += " /JOIN=" + Id();
          break;
        default:
          line += ObjectCount();
          break;
      }
    }
    if (in_.ConsumeBool()) line += " /O";
    if (in_.ConsumeIntegralInRange(0, 3) == 0) line += " /S=" + Number();
    // Flags given twice are a syntax error of the host; drop such lines early.
    return line + " " + Id() + ", " + Path();
  }

  // Counts of empty objects stay small: a count in the millions is a legitimate request whose
  // memory the fuzzer's limit would take for a finding. 10^15 and 2^64 are refused before any
  // memory is asked for.
  std::string ObjectCount() {
    static const char* const kCounts[] = {"",    "=0",  "=1",   "=2",   "=3",    "=NaN", "=Inf",
                                          "=-1", "=-0", "=0.5", "=2.9", "=1e15", "=2^64"};
    return std::string(" /OBJ") +
           kCounts[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kCounts) - 1)];
  }

  std::string GetValue() {
    std::string line = "JSONZEP_GetValue" + RunnerFlags(true);
    switch (in_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        line += " /V";
        break;
      case 1:
        line += " /T";
        break;
      case 2:
        line += " /WAVE=" + WaveName();
        break;
      case 3:
        line += " /TWAV=" + WaveName();
        break;
      case 4:
        line += " /L=" + WaveName();
        break;
      default:
        line += " /V /T";
        break;
    }
    if (in_.ConsumeBool()) line += " /FREE";
    return line + " " + Id() + ", " + Path();
  }

 private:
  FuzzedDataProvider& in_;
  const std::vector<double>& ids_;
};

// Lines from the transcript tests run as written, but only commands that touch documents and
// waves: no faults, settings, threads, or waves larger than the fuzzer's memory limit.
bool RunsAsWritten(const std::string& line) {
  std::string word;
  for (char c : line) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (word.rfind("jsonzep_", 0) == 0) return true;
  return word == "variable" || word == "string" || word == "setwave" || word == "killwave" ||
         word == "print" || word == "printwave" || word == "newfolder";
}

// The operation a command line names, in lower case ("" for a built-in). The name ends at the
// first character that cannot be part of it, as it does for the host.
std::string OperationOf(const std::string& line) {
  std::string word;
  for (char c : line) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word.rfind("jsonzep_", 0) == 0 ? word : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lowest bit of the first byte chooses the wave layout: records the module may read
  // directly, or waves it may reach only through requests.
  zephost::HostSettings settings;
  settings.waveLayout =
      size > 0 && (data[0] & 1) != 0 ? zephost::WaveLayout::kRequests : zephost::WaveLayout::kFast;
  zepfuzz::FuzzHost fh(settings);
  zephost::Host& host = fh.Host();
  std::vector<double> ids;

  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (std::size_t step = 0; step < kMaxSteps && start < input.size(); ++step) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string raw = input.substr(start, end - start);
    start = end + 1;

    std::string line;
    if (RunsAsWritten(raw)) {
      line = raw;
    } else {
      FuzzedDataProvider bytes(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
      line = StepWriter(bytes, ids).Operation();
    }

    host.SetNumber("V_flag", kUnsetFlag);
    const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();
    const int32_t result = host.Run(line);
    if (result == -1) {
      // The host refused the command line itself (a syntax error) or found a leak.
      if (host.ProtocolFaults())
        zepfuzz::Fail("leak or protocol fault after: " + line, host.History());
      continue;
    }
    if (host.LiveHandles() != 0 || host.LivePointers() != 0)
      zepfuzz::Fail("host handles left alive after: " + line, host.History());
    if (host.ProtocolFaults()) zepfuzz::Fail("protocol fault after: " + line, host.History());
    const std::string operation = OperationOf(line);
    if (operation.empty()) continue;
    const bool parse = operation == "jsonzep_parse";

    const double flag = host.GetNumber("V_flag").value_or(kUnsetFlag);
    const int64_t code =
        result != 0 ? result : (flag == kUnsetFlag ? 0 : static_cast<int64_t>(flag));
    if (!zeptest::IsDocumentedCode(code, parse))
      zepfuzz::Fail("undocumented result " + std::to_string(code) + " of: " + line, host.History());
    if (code != 0) {
      zeptest::StoreSnapshot after = zeptest::StoreSnapshot::Take();
      if (parse) after = after.WithoutNewDocument(before, true);
      if (!(after == before))
        zepfuzz::Fail(
            "failed call changed a document (" + before.DifferenceFrom(after) + "): " + line,
            host.History());
    } else if ((parse || operation == "jsonzep_new") && host.GetNumber("V_Value")) {
      ids.push_back(*host.GetNumber("V_Value"));
    }
  }
  return 0;
}
