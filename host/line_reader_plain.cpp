// The line reader without libedit: the terminal's own line editing only, no history.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "line_reader.h"
#include "platform.h"

namespace zephost {

void StartLineReader(const LineReaderSettings&, const Completer&) {}

LineStatus ReadPromptLine(const std::string& prompt, std::string& line) {
  if (isatty(0)) std::fputs(prompt.c_str(), stdout);
  std::fflush(stdout);
  if (std::getline(std::cin, line)) return LineStatus::kLine;
  // Ctrl-C ends the console's read as if the input had ended; its handler may run on a thread
  // of its own a moment later.
  if (isatty(0)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (platform::TakeInterrupt()) {
    std::cin.clear();
    return LineStatus::kInterrupted;
  }
  return LineStatus::kEnd;
}

void RememberLine(const std::string&) {}

}  // namespace zephost
