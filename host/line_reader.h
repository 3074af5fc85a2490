// The prompt's line reader: with line editing, history and completion where the build has
// libedit, a plain reader of standard input otherwise (and whenever input is not a terminal).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zephost {

using Completer = std::function<std::vector<std::string>(const std::string& lineBeforeCursor)>;

struct LineReaderSettings {
  std::string historyFile;  // lines of earlier sessions, kept here; empty: none
  int historyLines = 1000;  // the file keeps the latest this many
  // The characters that end a word for completion: the word being completed begins after the
  // last of them.
  std::string wordBreaks;
};

enum class LineStatus { kLine, kInterrupted, kEnd };

// Reads earlier lines from the history file and makes `completer` the tab key's.
void StartLineReader(const LineReaderSettings& settings, const Completer& completer);
// Shows `prompt` (on a terminal) and reads one line; kInterrupted when Ctrl-C discarded the line
// being typed, kEnd at the end of input (Ctrl-D on an empty line).
LineStatus ReadPromptLine(const std::string& prompt, std::string& line);
// The line joins the history (and its file); a blank line or a repeat of the last does not.
void RememberLine(const std::string& line);

}  // namespace zephost
