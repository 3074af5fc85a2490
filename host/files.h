// Files in and out of the host: whole files, byte for byte, so that a JSON file can be parsed
// and a dumped document saved without passing through a string literal.
#pragma once

#include <stdexcept>
#include <string>

namespace zephost {

// A file the host cannot read or write; shown as "  ** file: TEXT". The text names the file.
struct FileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of the file; FileFailure when it is missing, a folder or unreadable.
std::string ReadWholeFile(const std::string& path);
// Makes or replaces the file with exactly these bytes; FileFailure when that fails.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace zephost
