// The prompt's line reader: with line editing, history and completion where the build has
// libedit, a plain reader of standard input otherwise (and whenever input is not a terminal).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zephost {

using Completer = std::function<std::vector<std::string>(const std::string& lineBeforeCursor)>;

// Shows `prompt` (on a terminal) and reads one line into `line`; false at the end of input.
bool ReadPromptLine(const std::string& prompt, const Completer& completer, std::string& line);

}  // namespace zephost
