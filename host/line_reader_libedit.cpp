// The line reader with libedit: arrow keys, history of the session, completion of operation
// names, flags and built-ins with the tab key.
#include <editline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "line_reader.h"

namespace zephost {

namespace {

const Completer* gCompleter = nullptr;
std::vector<std::string> gMatches;

char* NextMatch(const char*, int state) {
  if (state == 0) {
    gMatches = (*gCompleter)(std::string(rl_line_buffer, static_cast<size_t>(rl_point)));
  }
  auto index = static_cast<size_t>(state);
  return index < gMatches.size() ? strdup(gMatches[index].c_str()) : nullptr;
}

char** Complete(const char* text, int, int) {
  rl_attempted_completion_over = 1;  // never fall back to file names
  return rl_completion_matches(text, NextMatch);
}

}  // namespace

bool ReadPromptLine(const std::string& prompt, const Completer& completer, std::string& line) {
  if (!isatty(0)) return static_cast<bool>(std::getline(std::cin, line));
  gCompleter = &completer;
  rl_attempted_completion_function = Complete;
  char* text = readline(prompt.c_str());
  if (text == nullptr) return false;
  line = text;
  if (*text != '\0') add_history(text);
  std::free(text);
  return true;
}

}  // namespace zephost
