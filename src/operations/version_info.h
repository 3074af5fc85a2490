// The build's identity: name, version text, build date and time, compiler.
#pragma once

#include <map>
#include <string>

namespace zep {

using VersionInfo = std::map<std::string, std::string>;

// The version text stored when the module is loaded.
const std::string& BuildVersionText();
std::string BuildCompilerText();
// Raises 10004 for an empty name.
VersionInfo GetVersionInfo(const std::string& zepName);

}  // namespace zep
