// Command templates in the host's template language and the runtime parameter record layout
// that follows from them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zephost {

enum class ParamType { kNone, kNumber, kString, kWave, kDataFolderAndName };

enum class FlagForm {
  kAlone,          // /O
  kRequiredValue,  // /JOIN=number:childID
  kOptionalValue,  // /Z[=number:ZIn]
  kOptionalParam,  // /ESC=[number:escape]
};

struct TemplateGroup {
  bool isFlag = false;
  std::string name;  // flag name without slash ("Z"), or the main parameter's name
  FlagForm form = FlagForm::kAlone;
  bool optional = false;  // main parameter in brackets
  ParamType type = ParamType::kNone;
  std::string paramName;  // name of the value ("ZIn", "jsonID")
  std::string waveKind;   // DataFolderAndName: "text" or "real"
  // Offsets in the record; -1 where the group has no such field.
  int64_t givenOffset = -1;
  int64_t valueOffset = -1;
  int64_t wordOffset = -1;
  int64_t valueSize = 0;
};

struct Template {
  std::string name;                   // operation name
  std::vector<TemplateGroup> groups;  // flags in template order, then main parameters
  int64_t trailerOffset = 0;
  int64_t RecordSize() const { return trailerOffset + 16; }
  const TemplateGroup* FindFlag(const std::string& flagName) const;  // case-insensitive
  // One line per group: "/Z 0 / 4 / 12", "/O 32", "jsonID 184 / 188 / 196", then "trailer 216".
  std::string LayoutText() const;
};

struct TemplateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws TemplateError for text outside the template language.
Template ParseTemplate(const std::string& text);

int64_t ValueSizeOf(ParamType type);
const char* ParamTypeName(ParamType type);

}  // namespace zephost
