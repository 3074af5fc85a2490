// The wave built-ins of the script language: make, setwave, printwave, killwave, waves, newfolder.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host_impl.h"
#include "text_util.h"

namespace zephost {

namespace {

struct WaveSyntax : ExpressionError {
  using ExpressionError::ExpressionError;
};

int32_t ParseTypeName(const std::string& text) {
  std::string t = ToLower(Trim(text));
  if (t == "text") return 0;
  if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) return std::stoi(t);
  bool complex = t.size() > 1 && t.back() == 'c';
  if (complex) t.pop_back();
  static const std::pair<const char*, int32_t> kTypes[] = {
      {"f32", 2},   {"f64", 4}, {"i8", 8},   {"i16", 16}, {"i32", 32},
      {"i64", 128}, {"u8", 72}, {"u16", 80}, {"u32", 96}, {"u64", 192}};
  for (auto [name, code] : kTypes)
    if (t == name) return code | (complex ? 1 : 0);
  throw WaveSyntax("unknown wave type \"" + text + "\"");
}

bool IsIntegerLiteral(const std::string& text) {
  size_t i = text[0] == '-' ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Stores one value given as text into an element of the wave.
void StoreValue(Wave& w, int64_t element, int part, const std::string& text,
                const VariableLookup& lookup) {
  int32_t type = w.Type();
  if (type == 0) {
    w.texts[static_cast<size_t>(element)] = EvaluateString(text, lookup);
    return;
  }
  int bytes = ElementBytes(type);
  if (bytes == 0)
    throw WaveSyntax("values of wave type " + std::to_string(type) + " cannot be set");
  bool complex = (type & 1) != 0;
  unsigned char* p = w.Data() + (element * (complex ? 2 : 1) + part) * bytes;
  std::string t = Trim(text);
  if ((type & ~1) == 128 || (type & ~1) == 192) {
    if (IsIntegerLiteral(t)) {
      uint64_t v;
      if (t[0] == '-') {
        int64_t s;
        auto r = std::from_chars(t.data(), t.data() + t.size(), s);
        if (r.ec != std::errc()) throw WaveSyntax("integer out of range: " + t);
        v = static_cast<uint64_t>(s);
      } else {
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc()) throw WaveSyntax("integer out of range: " + t);
      }
      std::memcpy(p, &v, 8);
      return;
    }
  }
  double x = EvaluateNumber(t, lookup);
  // The host's own element writer, so scripts store what a module's write would.
  switch (type & ~1) {
    case 2: {
      float f = static_cast<float>(x);
      std::memcpy(p, &f, 4);
      break;
    }
    case 4:
      std::memcpy(p, &x, 8);
      break;
    default: {
      int64_t v = std::isfinite(x) && std::fabs(x) < 9.2e18 ? static_cast<int64_t>(x) : INT64_MIN;
      if ((type & ~1) == 192 && x >= 9223372036854775808.0 && x < 18446744073709551616.0)
        v = static_cast<int64_t>(static_cast<uint64_t>(x));
      std::memcpy(p, &v, static_cast<size_t>(bytes));  // little-endian: the low bytes
      break;
    }
  }
}

std::string ElementText(Wave& w, int64_t element, int part) {
  int32_t type = w.Type();
  if (type == 0) return "\"" + EscapeBytes(w.texts[static_cast<size_t>(element)], true) + "\"";
  int bytes = ElementBytes(type);
  bool complex = (type & 1) != 0;
  const unsigned char* p = w.Data() + (element * (complex ? 2 : 1) + part) * bytes;
  char buffer[64];
  switch (type & ~1) {
    case 2: {
      float f;
      std::memcpy(&f, p, 4);
      if (!std::isfinite(f)) return FormatNumber(f);
      auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
      return std::string(buffer, r.ptr);
    }
    case 4: {
      double d;
      std::memcpy(&d, p, 8);
      return FormatNumber(d);
    }
    case 8: {
      int8_t v;
      std::memcpy(&v, p, 1);
      return std::to_string(v);
    }
    case 16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case 32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case 128: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return std::to_string(v);
    }
    case 72: {
      uint8_t v;
      std::memcpy(&v, p, 1);
      return std::to_string(v);
    }
    case 80: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case 96: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case 192: {
      uint64_t v;
      std::memcpy(&v, p, 8);
      return std::to_string(v);
    }
    default:
      return "?";
  }
}

std::string ShapeText(const Wave& w) {
  int n = w.DimensionCount();
  if (n == 0) return "0";
  std::string out;
  for (int d = 0; d < n; ++d) {
    if (d) out += "x";
    out += std::to_string(w.Dims()[static_cast<size_t>(d)]);
  }
  return out;
}

}  // namespace

std::string DescribeWave(Wave& wave) {
  std::string out =
      "wave " + wave.Path() + " type " + TypeName(wave.Type()) + " dims " + ShapeText(wave) + "\n";
  if (wave.Type() != 0 && ElementBytes(wave.Type()) == 0) return out;
  int n = wave.DimensionCount();
  int64_t points = wave.Points();
  for (int64_t e = 0; e < points; ++e) {
    std::string index = "[";
    int64_t rest = e;
    for (int d = 0; d < n; ++d) {
      int64_t size = wave.Dims()[static_cast<size_t>(d)];
      if (d) index += ",";
      index += std::to_string(rest % size);
      rest /= size;
    }
    index += "]";
    std::string value = ElementText(wave, e, 0);
    if (wave.Type() != 0 && (wave.Type() & 1)) value += ", " + ElementText(wave, e, 1);
    out += "  ";
    out += index;
    out += ' ';
    out += value;
    out += '\n';
  }
  return out;
}

int32_t HostImpl::RunWaveBuiltin(const std::string& wordIn, const std::string& rest,
                                 bool& handled) {
  handled = true;
  std::string word = ToLower(wordIn);
  std::string args = Trim(rest);
  auto emit = [&](const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      AddLine(text.substr(start, end - start));
      start = end + 1;
    }
  };
  std::lock_guard lock(mutex);
  if (word == "newfolder") {
    if (waves.FolderAt(args, true) == nullptr) throw WaveSyntax("folder path root:... expected");
    return 0;
  }
  if (word == "printwave") {
    Wave* w = waves.Find(args);
    if (w == nullptr) throw WaveSyntax("no wave \"" + args + "\"");
    emit(DescribeWave(*w));
    return 0;
  }
  if (word == "killwave") {
    if (!waves.Kill(args)) throw WaveSyntax("no wave \"" + args + "\"");
    return 0;
  }
  if (word == "waves") {
    for (Wave* w : waves.All())
      AddLine(w->Path() + " " + TypeName(w->Type()) + " " + ShapeText(*w));
    return 0;
  }
  if (word == "make") {
    int32_t type = 4;
    std::array<int64_t, 4> dims{};
    bool dimsGiven = false;
    size_t p = 0;
    while (p < args.size() && args[p] == '/') {
      size_t end = p + 1;
      int depth = 0;
      while (end < args.size() && (depth > 0 || (args[end] != ' ' && args[end] != '/'))) {
        if (args[end] == '(') ++depth;
        if (args[end] == ')') --depth;
        ++end;
      }
      std::string flag = args.substr(p + 1, end - p - 1);
      std::string lower = ToLower(flag);
      if (lower.rfind("t=", 0) == 0) {
        type = ParseTypeName(flag.substr(2));
      } else if (lower.rfind("n=", 0) == 0) {
        std::string list = flag.substr(2);
        if (!list.empty() && list.front() == '(' && list.back() == ')')
          list = list.substr(1, list.size() - 2);
        auto parts = SplitTopLevel(list, ',');
        if (parts.size() > 4) throw WaveSyntax("at most four dimensions");
        for (size_t d = 0; d < parts.size(); ++d)
          dims[d] = static_cast<int64_t>(EvaluateNumber(parts[d], Lookup()));
        dimsGiven = true;
      } else {
        throw WaveSyntax("make takes /T=type and /N=(sizes)");
      }
      p = end;
      while (p < args.size() && args[p] == ' ') ++p;
    }
    std::string restText = args.substr(p);
    size_t eq = restText.find('=');
    std::string path = Trim(restText.substr(0, eq));
    std::vector<std::string> values;
    if (eq != std::string::npos) {
      std::string list = Trim(restText.substr(eq + 1));
      if (list.size() < 2 || list.front() != '{' || list.back() != '}')
        throw WaveSyntax("values in braces expected");
      list = Trim(list.substr(1, list.size() - 2));
      if (!list.empty()) values = SplitTopLevel(list, ',');
    }
    int perPoint = (type != 0 && (type & 1)) ? 2 : 1;
    if (!dimsGiven) dims = {static_cast<int64_t>(values.size()) / perPoint, 0, 0, 0};
    Folder* folder;
    std::string name;
    if (path.empty() || !waves.Resolve(path, folder, name) || name.empty())
      throw WaveSyntax("no data folder for \"" + path + "\"");
    if (!WaveSizeAcceptable(type, dims)) throw WaveSyntax("wave too large or negative size");
    Wave* w = waves.Make(folder, name, type, dims);
    if (!values.empty()) {
      if (static_cast<int64_t>(values.size()) > w->Points() * perPoint)
        throw WaveSyntax("make: " + std::to_string(values.size()) + " values for " +
                         std::to_string(w->Points() * perPoint) + " elements");
      for (size_t k = 0; k < values.size(); ++k)
        StoreValue(*w, static_cast<int64_t>(k) / perPoint, static_cast<int>(k) % perPoint,
                   values[k], Lookup());
    }
    return 0;
  }
  if (word == "setwave") {
    size_t open = args.find('['), close = args.find(']');
    size_t eq = args.find('=', close == std::string::npos ? 0 : close);
    if (open == std::string::npos || close == std::string::npos || eq == std::string::npos)
      throw WaveSyntax("setwave NAME[i,...] = value");
    Wave* w = waves.Find(Trim(args.substr(0, open)));
    if (w == nullptr) throw WaveSyntax("no wave \"" + Trim(args.substr(0, open)) + "\"");
    auto indexTexts = SplitTopLevel(args.substr(open + 1, close - open - 1), ',');
    int64_t element = 0, stride = 1;
    for (int d = 0; d < w->DimensionCount(); ++d) {
      int64_t i =
          d < static_cast<int>(indexTexts.size())
              ? static_cast<int64_t>(EvaluateNumber(indexTexts[static_cast<size_t>(d)], Lookup()))
              : 0;
      int64_t n = w->Dims()[static_cast<size_t>(d)];
      if (i < 0 || i >= n) throw WaveSyntax("index out of range");
      element += i * stride;
      stride *= n;
    }
    if (w->Points() == 0) throw WaveSyntax("the wave has no points");
    std::string value = Trim(args.substr(eq + 1));
    if (w->Type() != 0 && (w->Type() & 1)) {
      if (value.size() < 2 || value.front() != '(' || value.back() != ')')
        throw WaveSyntax("complex value (re, im) expected");
      auto pair = SplitTopLevel(value.substr(1, value.size() - 2), ',');
      if (pair.size() != 2) throw WaveSyntax("complex value (re, im) expected");
      StoreValue(*w, element, 0, pair[0], Lookup());
      StoreValue(*w, element, 1, pair[1], Lookup());
    } else {
      StoreValue(*w, element, 0, value, Lookup());
    }
    return 0;
  }
  handled = false;
  return 0;
}

}  // namespace zephost
