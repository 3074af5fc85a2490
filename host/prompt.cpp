/*
 * Reads typed lines, runs each in one Host and prints what the command added to the host's
 * history. RunPrompt sets up interrupt catching and the line reader before its first read, then
 * loops until the host asks to quit or input ends. An interrupt drops a line still being typed,
 * but during a command it is only reported once Run has returned.
 */
#include "prompt.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "line_reader.h"
#include "platform.h"

namespace zephost {

namespace {

constexpr const char* kPrompt = "zephost> ";
constexpr const char* kInterruptedCommand =
    "  ** interrupted: the command ran to its end (an operation cannot be stopped midway); "
    "everything is kept\n";

void Show(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string HistoryFile(const PromptSettings& settings) {
  if (!settings.keepHistory) return "";
  const char* off = std::getenv("ZEPHOST_NO_HISTORY");
  if (off != nullptr && *off != '\0') return "";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return std::string(home) + "/.zephost_history";
}

int RunPrompt(Host& host, const PromptSettings& settings) {
  platform::CatchInterrupts();
  LineReaderSettings reader;
  reader.historyFile = HistoryFile(settings);
  reader.wordBreaks = kCompletionWordBreaks;
  StartLineReader(reader, [&host](const std::string& before) { return host.Completions(before); });
  const bool terminal = isatty(0) != 0;
  // Length of history already printed; text present before the prompt starts is not repeated.
  size_t shown = host.History().size();
  while (!host.QuitRequested()) {
    std::string line;
    LineStatus status = ReadPromptLine(kPrompt, line);
    if (status == LineStatus::kInterrupted) {
      Show("\n");  // the discarded line stays visible above a fresh prompt
      continue;
    }
    if (status == LineStatus::kEnd) {
      if (terminal) Show("\n");  // the shell's prompt then begins a line of its own
      break;
    }
    RememberLine(line);
    // Clears an interrupt left from before, so the notice below refers to this command alone.
    platform::TakeInterrupt();
    host.Run(line);
    std::string history = host.History();
    Show(history.substr(shown));
    shown = history.size();
    if (platform::TakeInterrupt()) Show(kInterruptedCommand);
  }
  return host.AnyFailure() ? 1 : 0;
}

}  // namespace zephost
