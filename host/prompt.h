// The interactive prompt: one session that only quit, exit or the end of input ends. Ctrl-C
// discards the line being typed, or lets a running command end and then returns to the prompt
// with every document, wave and variable kept.
#pragma once

#include <string>

#include "zephost.h"

namespace zephost {

struct PromptSettings {
  bool keepHistory = true;  // lines kept between sessions in a file in the user's home
};

// The history file: ~/.zephost_history, or none when keeping is off, ZEPHOST_NO_HISTORY is set
// (to anything but the empty text) or there is no home.
std::string HistoryFile(const PromptSettings& settings);

// Runs the prompt until the session ends; the exit status (1 when a command failed).
int RunPrompt(Host& host, const PromptSettings& settings);

}  // namespace zephost
