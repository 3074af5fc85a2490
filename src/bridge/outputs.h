// Services that operation bodies share for talking back to the host: lines in the message
// area, the output variables, and reading the text of a host handle.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "abi/host_abi.h"

namespace zep {

// Notice flags: 1 for errors, warnings and stack lines; 0 for the credit and version texts.
inline constexpr int32_t kNoticeError = 1;
inline constexpr int32_t kNoticePlain = 0;

// Prints one line (a carriage return is appended); an empty text prints nothing.
void PrintNotice(std::string_view text, int32_t flags = kNoticeError);

// Set a host variable; a refusal raises the host's code with "Error setting {}.".
void SetNumericOutput(const char* name, double value);
// The value travels as a NUL-terminated text, so it is taken as a string to avoid a copy.
void SetStringOutput(const char* name, const std::string& value);
// The same for a text that already ends with a zero byte and holds no other.
void SetStringOutput(const char* name, const char* value);

// The bytes of a host handle, all of them, no terminator expected; null gives "".
std::string HandleToString(Handle handle);
// The same bytes where they lie, without a copy: valid until the handle is resized or
// disposed of.
std::string_view HandleToView(Handle handle);

// The host's procedure call chain, or "unknown stacktrace" when the host refuses.
std::string GetStackText();

// Prints the two-line report of an unexpected standard exception; returns 10003.
int32_t ReportUnexpectedException(const std::exception& e);

}  // namespace zep
