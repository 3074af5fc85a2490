// The build's identity: name, version text, build date and time, compiler.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zep {

using VersionInfo = std::map<std::string, std::string>;

// The version text stored when the module is loaded.
const std::string& BuildVersionText();
// The compiler that built the module: its family and one number, major * 10000 + minor * 100
// + patch level ("GCC 120200" for 12.2.0).
std::string BuildCompilerText();
std::string CompilerText(std::string_view family, int major, int minor, int patch);
// Raises 10004 for an empty name.
VersionInfo GetVersionInfo(const std::string& zepName);

}  // namespace zep
