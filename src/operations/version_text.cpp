#include <string>

#include "operations/version_info.h"

namespace zep {
namespace {

// Fixed when the module is built and in place as soon as it is loaded.
constexpr const char* kBuildVersionText = ZEP_VERSION_TEXT;

}  // namespace

const std::string& BuildVersionText() {
  static const std::string text = kBuildVersionText;
  return text;
}

}  // namespace zep
