// The module's one exception type and its error codes. Every failure below the operation
// runner is an OrvanException; only the runner turns it into a result code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zep {

// The module's own result codes. The host shows, for code c, the (c - 10000)-th text of
// the module's error-text resource.
enum ZepError : int32_t {
  ERR_OLD_HOST = 10001,
  ERR_UNHANDLED_EXCEPTION = 10002,
  ERR_INTERNAL_EXCEPTION = 10003,
  ERR_ASSERTION = 10004,
  ERR_INVALID_JSON_ID = 10005,
  ERR_CANNOT_CREATE_IN_PATH = 10006,
  ERR_INPUT_VALUE_COUNT = 10007,
  ERR_MEMBER_EXISTS = 10008,
  ERR_PARSE_FAILED = 10009,
  ERR_DUMP_FAILED = 10010,
  ERR_INVALID_TYPE = 10011,
  ERR_CONVERSION = 10012,
};

// Host error codes that the module raises itself; the host holds their texts.
namespace host_error {
inline constexpr int32_t kNoMemory = 1;
inline constexpr int32_t kNoWave = 2;
inline constexpr int32_t kBadHandle = 15;
inline constexpr int32_t kNullString = 185;
inline constexpr int32_t kUnknownWaveType = 190;
inline constexpr int32_t kNullWaveParameter = 330;
inline constexpr int32_t kTextWaveInNumericAccess = 412;
inline constexpr int32_t kIndexOutOfRange = 414;
inline constexpr int32_t kOutOfRange = 823;
inline constexpr int32_t kNotFinite = 863;
inline constexpr int32_t kNullWave = 970;
inline constexpr int32_t kNotMainThread = 978;
inline constexpr int32_t kUnsupportedWaveKind = 1252;
}  // namespace host_error

class OrvanException : public std::exception {
 public:
  explicit OrvanException(int32_t code) noexcept : code_(code) {}
  OrvanException(int32_t code, std::string message) noexcept
      : code_(code), message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  int32_t Code() const noexcept { return code_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  int32_t code_;
  std::string message_;
};

// Raises an OrvanException whose message is formatted with {fmt}.
template <typename... Args>
[[noreturn]] void Raise(int32_t code, fmt::format_string<Args...> format, Args&&... args) {
  throw OrvanException(code, fmt::format(format, std::forward<Args>(args)...));
}

[[noreturn]] inline void Raise(int32_t code) { throw OrvanException(code); }

// Internal consistency checks and required parameters: a false condition raises 10004.
inline void Require(bool condition, std::string_view message) {
  if (!condition) throw OrvanException(ERR_ASSERTION, std::string(message));
}

}  // namespace zep

// An exception passed to a message is written as its what() text.
template <typename T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<std::exception, T>>>
    : fmt::formatter<std::string_view> {
  auto format(const std::exception& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.what(), ctx);
  }
};
