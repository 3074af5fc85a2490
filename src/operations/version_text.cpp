#include <string>

#include "operations/version_info.h"

namespace zep {
namespace {

// Stored by static initialisation, before the host calls ZEPMain.
const std::string gBuildVersionText = ZEP_VERSION_TEXT;

}  // namespace

const std::string& BuildVersionText() { return gBuildVersionText; }

}  // namespace zep
