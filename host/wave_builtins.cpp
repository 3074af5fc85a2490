// The wave built-ins of the script language: make, setwave, printwave, killwave, waves, newfolder.
#include <charconv>
#include <cstring>

#include "interpreter.h"
#include "text_util.h"
#include "wave_text.h"

namespace zephost {

namespace {

// Parses and runs the script commands that make, change, print, list and remove waves and create
// folders. Helpers turn the command text into a type code, sizes, a path and value texts; each
// Interpreter method then works on the WaveStore inside session.WithWaves. make and setwave both
// store through StoreValue, which chooses between a text element, an exact 64-bit integer and the
// conversion of the type table. Input that the checks here refuse ends in a thrown WaveSyntax, so
// a returned 0 means the command ran to its end.
struct WaveSyntax : ExpressionError {
  using ExpressionError::ExpressionError;
};

// Tries "text", then a raw decimal code, then a table name with an optional "c" for complex.
int32_t ParseTypeName(const std::string& text) {
  std::string t = ToLower(Trim(text));
  if (t == "text") return kTextWaveType;
  if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
    // A raw code, for kinds the module must refuse; the record holds it in 16 bits.
    int32_t code = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), code);
    // The pointer comparison refuses trailing characters such as "4x". A minus sign never gets
    // here, because the first character is a digit, so accepted codes run from 0 to 32767.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || code > INT16_MAX)
      throw WaveSyntax("wave type code out of range: " + Trim(text));
    return code;
  }
  // The size test keeps a lone "c" from becoming an empty name.
  bool complex = t.size() > 1 && t.back() == 'c';
  if (complex) t.pop_back();
  // "u8c" loses its "c", finds code 72 and becomes 73 with the complex bit.
  if (const WaveType* row = FindWaveType(t)) return row->code | (complex ? kComplexBit : 0);
  throw WaveSyntax("unknown wave type \"" + text + "\"");
}

// Needs at least one digit after the optional minus, so "", "-", "+5" and "1e3" are refused here
// and left to the expression evaluator.
bool IsIntegerLiteral(const std::string& text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// 64-bit integers written as plain digits are stored exactly, not through a double.
bool StoreIntegerLiteral(unsigned char* p, int32_t type, const std::string& t) {
  const WaveType* row = FindWaveType(type);
  // Code 4 is f64, which also has 8 bytes; excluding it leaves i64 and u64. A double has 53
  // significant bits, so 9007199254740993 would come back as 9007199254740992 if it went through
  // one.
  if (row == nullptr || row->bytes != 8 || row->code == 4 || !IsIntegerLiteral(t)) return false;
  uint64_t v;
  if (t[0] == '-') {
    int64_t s;
    auto r = std::from_chars(t.data(), t.data() + t.size(), s);
    if (r.ec != std::errc()) throw WaveSyntax("integer out of range: " + t);
    // The cast keeps the bit pattern, so one memcpy serves both signs: -1 becomes eight bytes of
    // 0xFF.
    v = static_cast<uint64_t>(s);
  } else {
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc()) throw WaveSyntax("integer out of range: " + t);
  }
  std::memcpy(p, &v, 8);
  return true;
}

// Stores one value given as text into an element of the wave, with the conversion a module's
// write of the same value makes.
void StoreValue(Wave& w, int64_t element, int part, const std::string& text,
                const VariableLookup& lookup) {
  int32_t type = w.Type();
  if (type == kTextWaveType) {
    // The element is not range-checked in this function, so callers must pass one that lies inside
    // the wave.
    w.texts[static_cast<size_t>(element)] = EvaluateString(text, lookup);
    return;
  }
  const WaveType* row = FindWaveType(type);
  // ParseTypeName accepts raw codes that have no table row, so a wave can have a type without a
  // conversion.
  if (row == nullptr)
    throw WaveSyntax("values of wave type " + std::to_string(type) + " cannot be set");
  // Complex elements hold two values side by side, part 0 real and part 1 imaginary. For f32c,
  // element 3, part 1 the offset is (3 * 2 + 1) * 4 = 28 bytes.
  unsigned char* p = w.Data() + (element * (IsComplexType(type) ? 2 : 1) + part) * row->bytes;
  std::string t = Trim(text);
  if (StoreIntegerLiteral(p, type, t)) return;
  row->write(p, EvaluateNumber(t, lookup));
}

// dimsGiven tells an explicit /N=0 from a missing /N, since dims is all zeros in both cases.
struct MakeCommand {
  int32_t type = 4;  // f64
  std::array<int64_t, 4> dims{};
  bool dimsGiven = false;
  std::string path;
  std::vector<std::string> values;
};

// The text of one flag of `make`, from `p` to the next blank or slash outside parentheses.
size_t FlagEnd(const std::string& args, size_t p) {
  // Starts after the slash at p, which would otherwise end the flag at once.
  size_t end = p + 1;
  int depth = 0;
  // "/T=f32/N=4" ends at the second slash, while the blank in "/N=(14, 2)" is kept because depth
  // is 1 there.
  while (end < args.size() && (depth > 0 || (args[end] != ' ' && args[end] != '/'))) {
    if (args[end] == '(') ++depth;
    if (args[end] == ')') --depth;
    ++end;
  }
  return end;
}

void ReadSizes(MakeCommand& m, std::string list, const VariableLookup& lookup) {
  if (!list.empty() && list.front() == '(' && list.back() == ')')
    list = list.substr(1, list.size() - 2);
  auto parts = SplitTopLevel(list, ',');
  // dims has four places, so the count must be checked before the loop writes. "(14,2)" gives 14,
  // 2, 0, 0.
  if (parts.size() > 4) throw WaveSyntax("at most four dimensions");
  for (size_t d = 0; d < parts.size(); ++d) m.dims[d] = WholeNumber(parts[d], lookup, "size");
  m.dimsGiven = true;
}

MakeCommand ReadMake(const std::string& args, const VariableLookup& lookup) {
  MakeCommand m;
  size_t p = 0;
  while (p < args.size() && args[p] == '/') {
    size_t end = FlagEnd(args, p);
    std::string flag = args.substr(p + 1, end - p - 1);
    std::string lower = ToLower(flag);
    if (lower.rfind("t=", 0) == 0) {
      m.type = ParseTypeName(flag.substr(2));
    } else if (lower.rfind("n=", 0) == 0) {
      ReadSizes(m, flag.substr(2), lookup);
    } else {
      throw WaveSyntax("make takes /T=type and /N=(sizes)");
    }
    p = end;
    while (p < args.size() && args[p] == ' ') ++p;
  }
  std::string restText = args.substr(p);
  // The flags are already consumed, so their own "=" cannot be mistaken for the one before the
  // values.
  size_t eq = restText.find('=');
  m.path = Trim(restText.substr(0, eq));
  if (eq != std::string::npos) {
    std::string list = Trim(restText.substr(eq + 1));
    if (list.size() < 2 || list.front() != '{' || list.back() != '}')
      throw WaveSyntax("values in braces expected");
    list = Trim(list.substr(1, list.size() - 2));
    // Empty braces leave no values at all, which makes a wave of no points when /N is missing.
    if (!list.empty()) m.values = SplitTopLevel(list, ',');
  }
  return m;
}

}  // namespace

int32_t Interpreter::MakeWave(const std::string& args) {
  MakeCommand m = ReadMake(args, session.Lookup());
  int perPoint = IsComplexType(m.type) ? 2 : 1;
  // Without /N the value count sets one dimension. Six values of a complex type give 3 points;
  // five give 5 / 2 = 2 points, and the count check below then refuses them because 5 exceeds 4.
  if (!m.dimsGiven) m.dims = {static_cast<int64_t>(m.values.size()) / perPoint, 0, 0, 0};
  return session.WithWaves([&](WaveStore& waves) {
    Folder* folder;
    std::string name;
    if (m.path.empty() || !waves.Resolve(m.path, folder, name) || name.empty())
      throw WaveSyntax("no data folder for \"" + m.path + "\"");
    // Must come before Make, so that negative or overflowing sizes never reach the allocation.
    if (!WaveSizeAcceptable(m.type, m.dims)) throw WaveSyntax("wave too large or negative size");
    Wave* w = waves.Make(folder, name, m.type, m.dims);
    if (static_cast<int64_t>(m.values.size()) > w->Points() * perPoint)
      throw WaveSyntax("make: " + std::to_string(m.values.size()) + " values for " +
                       std::to_string(w->Points() * perPoint) + " elements");
    // For a complex type, value 3 goes to point 1, part 1. Elements beyond the last value stay as
    // Make left them.
    for (size_t k = 0; k < m.values.size(); ++k)
      StoreValue(*w, static_cast<int64_t>(k) / perPoint, static_cast<int>(k) % perPoint,
                 m.values[k], session.Lookup());
    return 0;
  });
}

int32_t Interpreter::SetWave(const std::string& args) {
  size_t open = args.find('['), close = args.find(']');
  // Searching from the closing bracket skips any "=" inside the index expressions.
  size_t eq = args.find('=', close == std::string::npos ? 0 : close);
  if (open == std::string::npos || close == std::string::npos || eq == std::string::npos)
    throw WaveSyntax("setwave NAME[i,...] = value");
  return session.WithWaves([&](WaveStore& waves) {
    Wave* w = waves.Find(Trim(args.substr(0, open)));
    if (w == nullptr) throw WaveSyntax("no wave \"" + Trim(args.substr(0, open)) + "\"");
    auto indexTexts = SplitTopLevel(args.substr(open + 1, close - open - 1), ',');
    int64_t element = 0, stride = 1;
    // The first index runs fastest: in a 14x2 wave [3,1] is element 3 + 1 * 14 = 17. Indices left
    // out count as 0.
    for (int d = 0; d < w->DimensionCount(); ++d) {
      auto k = static_cast<size_t>(d);
      int64_t i = k < indexTexts.size() ? WholeNumber(indexTexts[k], session.Lookup(), "index") : 0;
      int64_t n = w->Dims()[k];
      if (i < 0 || i >= n) throw WaveSyntax("index out of range");
      element += i * stride;
      stride *= n;
    }
    // With no dimensions the loop checks nothing and element stays 0, so an empty wave has to be
    // refused here.
    if (w->Points() == 0) throw WaveSyntax("the wave has no points");
    std::string value = Trim(args.substr(eq + 1));
    if (!IsComplexType(w->Type())) {
      StoreValue(*w, element, 0, value, session.Lookup());
      return 0;
    }
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
      throw WaveSyntax("complex value (re, im) expected");
    // Both parts are split and counted before either is stored, so a malformed pair changes
    // nothing.
    auto pair = SplitTopLevel(value.substr(1, value.size() - 2), ',');
    if (pair.size() != 2) throw WaveSyntax("complex value (re, im) expected");
    StoreValue(*w, element, 0, pair[0], session.Lookup());
    StoreValue(*w, element, 1, pair[1], session.Lookup());
    return 0;
  });
}

int32_t Interpreter::NewFolder(const std::string& args) {
  // Passing true makes FolderAt create missing folders; null therefore means that the path itself
  // was not accepted.
  if (session.WithWaves([&](WaveStore& waves) { return waves.FolderAt(args, true); }) == nullptr)
    throw WaveSyntax("folder path root:... expected");
  return 0;
}

int32_t Interpreter::PrintWave(const std::string& args) {
  return session.WithWaves([&](WaveStore& waves) {
    Wave* w = waves.Find(args);
    if (w == nullptr) throw WaveSyntax("no wave \"" + args + "\"");
    session.AddLines(WaveTable(*w));
    return 0;
  });
}

int32_t Interpreter::KillWave(const std::string& args) {
  // Kill reports through its result whether it removed a wave; false becomes the script error.
  if (!session.WithWaves([&](WaveStore& waves) { return waves.Kill(args); }))
    throw WaveSyntax("no wave \"" + args + "\"");
  return 0;
}

int32_t Interpreter::ListWaves(const std::string&) {
  return session.WithWaves([&](WaveStore& waves) {
    // Each line holds path, type and shape, for example "root:w f64 14x2".
    for (Wave* w : waves.All())
      session.AddLine(w->Path() + " " + TypeName(w->Type()) + " " + ShapeText(*w));
    return 0;
  });
}

}  // namespace zephost
