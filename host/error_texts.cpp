/*
 * Splits a run of NUL-terminated texts into strings, accepting the list when an empty text closes
 * it.
 */
#include "platform.h"

namespace zephost::platform {

std::vector<std::string> SplitErrorTexts(std::string_view bytes) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    // A text without its terminator voids the whole list.
    if (end == std::string_view::npos) return {};
    if (end == start) return texts;  // the empty text closes the list
    texts.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return {};
}

}  // namespace zephost::platform
