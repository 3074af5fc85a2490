// JSONZEP_Version: which build of the module is loaded.
#include <map>
#include <string>
#include <string_view>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "json/lifetime/take_apart.h"
#include "operations/bodies.h"
#include "operations/version_info.h"

namespace zep {

// Minor and patch get two decimal digits each, so 12.2.0 gives 120000 + 200 + 0; a part of 100 or
// more would carry into the next one.
std::string CompilerText(std::string_view family, int major, int minor, int patch) {
  return fmt::format("{} {}", family, major * 10000 + minor * 100 + patch);
}

// Clang is tested first because it also defines __GNUC__, and on Windows may define _MSC_VER.
std::string BuildCompilerText() {
#if defined(__clang__)
  return CompilerText("Clang", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return CompilerText("GCC", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
  return fmt::format("MSVC {}", _MSC_VER);
#else
  return "unknown 0";
#endif
}

VersionInfo GetVersionInfo(const std::string& zepName) {
  Require(!zepName.empty(), "GetVersionInfo: zepName can not be empty");
  VersionInfo info;
  info["name"] = zepName;
  info["version"] = BuildVersionText();
  // The date and time are those of compiling this source file, so rebuilding only other files
  // leaves them unchanged.
  info["builddate"] = fmt::format("{} {}", __DATE__, __TIME__);
  info["compiler"] = BuildCompilerText();
  return info;
}

void BodyVersion(DocumentStore&, VersionRecord& record) {
  // Emptied first, so that a failure further down leaves no earlier text in S_Value.
  SetStringOutput("S_Value", "");
  Json object = Json::object();
  // Declared after `object`, so it is destroyed first and still finds the object alive.
  const TakenApartOnExit dropped(object);  // its destruction would allocate
  for (const auto& [key, value] : GetVersionInfo("JSON ZEP"))
    object[std::string_view(key)] = std::string_view(value);
  // Indents by two spaces; the strict handler throws on invalid UTF-8 instead of replacing it.
  const std::string text(object.dump(2, ' ', false, Json::error_handler_t::strict));
  // The host leaves both words zero when the command was typed, not run from a procedure.
  if (record.trailer.words[0] == 0 && record.trailer.words[1] == 0) {
    PrintNotice(text, kNoticePlain);
  }
  SetStringOutput("S_Value", text);
}

}  // namespace zep
