// The line reader without libedit: the terminal's own line editing only.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "line_reader.h"

namespace zephost {

bool ReadPromptLine(const std::string& prompt, const Completer&, std::string& line) {
  if (isatty(0)) std::fputs(prompt.c_str(), stdout);
  std::fflush(stdout);
  return static_cast<bool>(std::getline(std::cin, line));
}

}  // namespace zephost
