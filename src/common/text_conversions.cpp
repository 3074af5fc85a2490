#include "common/text_conversions.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "abi/orvan_exception.h"

namespace zep {
namespace {

[[noreturn]] void Refuse(std::string_view message) {
  throw OrvanException(ERR_CONVERSION, std::string(message));
}

// Runs one strtoX-style conversion and applies the common acceptance rules. The text must
// be NUL-free for the C conversion to see all of it; a zero byte inside ends the number
// early and the rest counts as trailing characters.
template <typename T, typename Converter>
T Convert(const std::string& text, std::string_view message, Converter convert) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  T value = convert(begin, &end);
  if (end == begin || errno == ERANGE) Refuse(message);
  if (static_cast<size_t>(end - begin) != text.size()) Refuse(message);
  return value;
}

}  // namespace

double TextToDouble(const std::string& text, std::string_view message) {
  return Convert<double>(text, message, [](const char* s, char** e) { return std::strtod(s, e); });
}

float TextToFloat(const std::string& text, std::string_view message) {
  return Convert<float>(text, message, [](const char* s, char** e) { return std::strtof(s, e); });
}

uint64_t TextToUInt64(const std::string& text, std::string_view message) {
  return Convert<uint64_t>(text, message, [](const char* s, char** e) {
    return static_cast<uint64_t>(std::strtoull(s, e, 10));
  });
}

}  // namespace zep
