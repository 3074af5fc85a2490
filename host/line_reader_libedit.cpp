// The line reader with libedit: arrow keys, history kept in a file, completion with the tab
// key. The editor works in the user's UTF-8 locale, set for this thread only while a line is
// read, so that what is typed reaches the command byte for byte while the process (and the
// module's own conversions) stay in the "C" locale.
#include <editline/readline.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "line_reader.h"
#include "platform.h"
#include "text_util.h"

namespace zephost {

namespace {

LineReaderSettings gSettings;
Completer gCompleter;
std::vector<std::string> gMatches;
std::string gLastLine;
bool gLineInterrupted = false;

// One byte of the terminal; -1 at its end or when Ctrl-C came (then gLineInterrupted).
int ReadByte() {
  unsigned char byte;
  for (;;) {
    if (platform::TakeInterrupt()) {
      gLineInterrupted = true;
      return -1;
    }
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return byte;
    if (n == 0 || errno != EINTR) return -1;
  }
}

// The editor's input, one character at a time: the bytes of one UTF-8 sequence as its code
// point, U+FFFD for bytes that are not one, by the rule the host shows text with. Reading here
// rather than in libedit lets Ctrl-C end the read at any moment, between keys too.
int ReadCharacter(FILE*) { return ReadUtf8Character(ReadByte(), ReadByte); }

char* NextMatch(const char*, int state) {
  auto index = static_cast<size_t>(state);
  return index < gMatches.size() ? strdup(gMatches[index].c_str()) : nullptr;
}

// Whether the cursor stands inside a string literal.
bool InsideString(const std::string& before) {
  bool inside = false;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\\' && inside) {
      ++i;
    } else if (before[i] == '"') {
      inside = !inside;
    }
  }
  return inside;
}

char** Complete(const char* text, int, int) {
  rl_attempted_completion_over = 1;  // never fall back to libedit's own file names
  std::string before(rl_line_buffer, static_cast<size_t>(rl_point));
  gMatches = gCompleter ? gCompleter(before) : std::vector<std::string>{};
  // A function's parenthesis or a folder's slash goes on, a flag may take '=' next; a file's
  // name closes its string.
  rl_completion_append_character = ' ';
  if (gMatches.size() == 1 && !gMatches[0].empty()) {
    char last = gMatches[0].back();
    if (last == '(' || last == '/' || gMatches[0][0] == '/') {
      rl_completion_append_character = '\0';
    } else if (InsideString(before)) {
      rl_completion_append_character = '"';
    }
  }
  return rl_completion_matches(text, NextMatch);
}

// The user's locale for the editor; C.UTF-8 when the user's own is not UTF-8.
locale_t EditorLocale() {
  static locale_t editor = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user != nullptr && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == nullptr) return user;
    if (user != nullptr) freelocale(user);
    return utf8;
  }();
  return editor;
}

// The editor's locale on this thread for as long as the scope lasts.
class EditorLocaleScope {
 public:
  EditorLocaleScope() {
    if (locale_t editor = EditorLocale(); editor != nullptr) outer_ = uselocale(editor);
  }
  ~EditorLocaleScope() {
    if (outer_ != nullptr) uselocale(outer_);
  }
  EditorLocaleScope(const EditorLocaleScope&) = delete;
  EditorLocaleScope& operator=(const EditorLocaleScope&) = delete;

 private:
  locale_t outer_ = nullptr;
};

}  // namespace

void StartLineReader(const LineReaderSettings& settings, const Completer& completer) {
  gSettings = settings;
  gCompleter = completer;
  if (!isatty(0)) return;
  // Ctrl-C is the host's (platform::CatchInterrupts): libedit neither catches it nor reads.
  rl_catch_signals = 0;
  rl_getc_function = ReadCharacter;
  static std::string breaks;
  breaks = settings.wordBreaks;
  rl_basic_word_break_characters = breaks.c_str();
  rl_attempted_completion_function = Complete;
  // The editor starts here (the history calls set it up), so in its locale already.
  EditorLocaleScope scope;
  stifle_history(settings.historyLines);
  if (!settings.historyFile.empty()) read_history(settings.historyFile.c_str());
}

LineStatus ReadPromptLine(const std::string& prompt, std::string& line) {
  if (!isatty(0)) {
    if (std::getline(std::cin, line)) return LineStatus::kLine;
    return LineStatus::kEnd;
  }
  char* text = nullptr;
  gLineInterrupted = false;
  {
    EditorLocaleScope scope;
    text = readline(prompt.c_str());
  }
  // Ctrl-C ends the editor's read as if the input had ended: the line is discarded.
  if (gLineInterrupted || platform::TakeInterrupt()) {
    std::free(text);
    return LineStatus::kInterrupted;
  }
  if (text == nullptr) return LineStatus::kEnd;
  line = text;
  std::free(text);
  return LineStatus::kLine;
}

void RememberLine(const std::string& line) {
  if (!isatty(0) || line.find_first_not_of(" \t") == std::string::npos || line == gLastLine) return;
  gLastLine = line;
  add_history(line.c_str());
  // Written at once, so that a session that ends any way at all keeps its lines.
  if (!gSettings.historyFile.empty()) write_history(gSettings.historyFile.c_str());
}

}  // namespace zephost
