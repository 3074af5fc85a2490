// zephost: runs scripts against a module, or offers an interactive prompt.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "platform.h"
#include "prompt.h"
#include "zephost.h"

namespace {

std::string ExecutableDir() {
  const std::string path = zephost::platform::ExecutablePath();
  // Either kind of slash counts as a separator. "/opt/z/zephost" gives "/opt/z", and a path
  // without a slash gives ".", the current folder.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The one file reader of the host; false (with the reason on standard error) when it fails.
bool ReadFile(const std::string& path, std::string& out) {
  try {
    // The text goes to out only after the whole read succeeded, so a failed read leaves out as it
    // was.
    out = zephost::ReadWholeFile(path);
    return true;
  } catch (const zephost::FileFailure& e) {
    std::fprintf(stderr, "zephost: %s\n", e.what());
    return false;
  }
}

// The '\n' is dropped and a final one adds no empty line: "a\nb\n" and "a\nb" both give {a, b}.
// PrintDiff therefore has to report a different final line end separately.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line diff (longest common subsequence) in unified style, without hunk headers.
void PrintDiff(const std::string& expected, const std::string& actual) {
  auto a = Lines(expected), b = Lines(actual);
  size_t n = a.size(), m = b.size();
  // The table below needs about n * m cells, so long texts (3000 by 2000 lines, say) get only
  // their first differing line, found without a table.
  if (n * m > 4000000) {
    for (size_t i = 0; i < std::max(n, m); ++i) {
      if (i >= n || i >= m || a[i] != b[i]) {
        std::printf("first difference at line %zu:\n-%s\n+%s\n", i + 1, i < n ? a[i].c_str() : "",
                    i < m ? b[i].c_str() : "");
        return;
      }
    }
    // Every line was equal, so what differs is the final '\n' that Lines dropped.
    std::printf("files differ in their final line end\n");
    return;
  }
  // l[i][j] is the length of the longest common subsequence of a from line i and b from line j.
  // The extra row and column stay 0 for an exhausted side, and filling runs from the end because
  // each cell needs its right and lower neighbours.
  std::vector<std::vector<int>> l(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
  std::printf("--- expected\n+++ actual\n");
  size_t i = 0, j = 0;
  // Walks forward towards the larger remaining count; a tie prints the added line first. Expected
  // {a, b} against actual {a, c} prints " a", "+c", "-b".
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      std::printf(" %s\n", a[i].c_str());
      ++i;
      ++j;
    } else if (j < m && (i == n || l[i][j + 1] >= l[i + 1][j])) {
      std::printf("+%s\n", b[j++].c_str());
    } else {
      std::printf("-%s\n", a[i++].c_str());
    }
  }
  if (!expected.empty() && !actual.empty() && (expected.back() == '\n') != (actual.back() == '\n'))
    std::printf("(the files differ in their final line end)\n");
}

constexpr const char* kUsage =
    "usage: zephost [--no-history]             interactive prompt (help lists the commands)\n"
    "       zephost run [OPTIONS] SCRIPT...    run scripts, history to standard output\n"
    "       zephost run [OPTIONS] --expect NAME.expected NAME.orv\n"
    "options: --module PATH  --mode=record|legacy  --waves=fast|requests  --expect FILE\n"
    "         --stop-on-error  --fail-request CODE:N  --fail-handle N  --quiet\n"
    "         --show-comments (comment lines and script names appear in the history)\n";

// Returns the exit status so that callers can pass it straight on; RunScripts keeps 1 for
// differing histories and failures.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A folder opens as an empty file on some systems; a script or expected history never is one.
bool IsFolder(const std::string& path) {
  // With the error code this overload reports failure by returning false, so a path that does not
  // exist is no folder here and is left for ReadFile to report.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

int FolderError(const std::string& path) {
  std::fprintf(stderr, "zephost: %s is a folder, not a file\n", path.c_str());
  return 2;
}

struct Options {
  bool runCommand = false;
  bool showComments = false;
  bool quiet = false;
  zephost::PromptSettings prompt;
  zephost::HostSettings settings;
  // The default module is looked for beside the executable, whatever the current folder is.
  std::string modulePath = ExecutableDir() + "/JSON-64.zep";
  std::string expectPath;
  std::vector<std::string> scripts;
  // CODE:N pairs in the order given; the option may be repeated, while a second --fail-handle
  // replaces the first.
  std::vector<std::pair<int, int>> failRequests;
  int failHandle = 0;
};

// Must differ from the exit statuses of the parsing functions, which would otherwise be taken for
// "go on".
constexpr int kParsed = -1;

// One argument (and the value after it, for "--option value"); kParsed or the exit status.
int ParseOption(const std::vector<std::string>& args, size_t& i, Options& o) {
  const std::string& a = args[i];
  // Matches the bare option or the option with '=': "--mode" and "--mode=legacy", but not
  // "--model".
  auto is = [&](const std::string& option) { return a == option || a.rfind(option + "=", 0) == 0; };
  // Taking the next argument moves i past it, so the loop in ParseArguments does not read the
  // value as a script name. A missing value throws, and ParseArguments turns that into a message
  // and the usage text.
  auto value = [&](const std::string& option) -> std::string {
    if (a.rfind(option + "=", 0) == 0) return a.substr(option.size() + 1);
    if (i + 1 >= args.size()) throw std::runtime_error(option + " needs a value");
    return args[++i];
  };
  if (is("--module")) {
    o.modulePath = value("--module");
  } else if (is("--mode")) {
    std::string v = value("--mode");
    if (v != "record" && v != "legacy") return Usage();
    o.settings.acceptRecords = v == "record";
  } else if (is("--waves")) {
    std::string v = value("--waves");
    if (v != "fast" && v != "requests") return Usage();
    o.settings.waveLayout =
        v == "fast" ? zephost::WaveLayout::kFast : zephost::WaveLayout::kRequests;
  } else if (is("--expect")) {
    o.expectPath = value("--expect");
  } else if (a == "--stop-on-error") {
    o.settings.stopOnError = true;
  } else if (is("--fail-request")) {
    std::string v = value("--fail-request");
    int code, n;
    // Both numbers are required: "12:3" gives {12, 3}, a lone "12" gives the usage text.
    if (std::sscanf(v.c_str(), "%d:%d", &code, &n) != 2) return Usage();
    o.failRequests.push_back({code, n});
  } else if (is("--fail-handle")) {
    // std::stoi throws on text that is no number; ParseArguments catches it.
    o.failHandle = std::stoi(value("--fail-handle"));
  } else if (a == "--quiet") {
    o.quiet = true;
  } else if (a == "--no-history") {
    o.prompt.keepHistory = false;
  } else if (a == "--show-comments") {
    o.showComments = true;
  } else if (a == "-h" || a == "--help" || a.rfind("--", 0) == 0) {
    // Stands after the known options, so each "--" argument that matched none of them ends here.
    return Usage();
  } else {
    o.scripts.push_back(a);
  }
  return kParsed;
}

int ParseArguments(std::vector<std::string> args, Options& o) {
  o.runCommand = !args.empty() && args[0] == "run";
  // Without "run" at the front, each remaining argument is an option, its value or a script.
  if (o.runCommand) args.erase(args.begin());
  for (size_t i = 0; i < args.size(); ++i) {
    try {
      if (int status = ParseOption(args, i, o); status != kParsed) return status;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zephost: %s\n", e.what());
      return Usage();
    }
  }
  // One expected history belongs to exactly one script.
  if (!o.expectPath.empty() && o.scripts.size() != 1) return Usage();
  if (o.runCommand && o.scripts.empty()) return Usage();
  // Folders are refused before the first script runs, so no run stops halfway because of one.
  for (const auto& path : o.scripts)
    if (IsFolder(path)) return FolderError(path);
  if (!o.expectPath.empty() && IsFolder(o.expectPath)) return FolderError(o.expectPath);
  return kParsed;
}

// With --expect: 0 exactly when the history is the file's, byte for byte, without faults.
int CompareHistory(const zephost::Host& host, const Options& o) {
  std::string history = host.History();
  std::string expected;
  if (!ReadFile(o.expectPath, expected)) {
    // Written by length, since a null byte would end a printed string early.
    std::fwrite(history.data(), 1, history.size(), stdout);
    return 1;
  }
  bool match = expected == history;
  bool faults = host.ProtocolFaults();
  if (!match) PrintDiff(expected, history);
  if (faults)
    std::printf(
        "zephost: host handles left alive or protocol faults (see \"** leak\" / \"!! host:\" "
        "lines)\n");
  // A matching history is not enough: faults alone also give status 1.
  if (match && !faults) {
    if (!o.quiet) std::printf("zephost: history matches %s\n", o.expectPath.c_str());
    return 0;
  }
  return 1;
}

int RunScripts(zephost::Host& host, const Options& o) {
  for (const auto& path : o.scripts) {
    std::string text;
    // An unreadable script ends the run at once with 2, and the history so far is not printed.
    if (!ReadFile(path, text)) return 2;
    // Several scripts as one story: each begins with its name.
    if (o.showComments && o.scripts.size() > 1) host.Run("# == " + path + " ==");
    bool ok = host.RunScript(text);
    if (!ok && host.Settings().stopOnError) break;
  }
  // Goes to standard error so that the history on standard output stays unmixed.
  if (!host.LoadError().empty()) std::fprintf(stderr, "zephost: %s\n", host.LoadError().c_str());
  // AnyFailure is not asked here, so a script whose errors are part of the expected history can
  // still succeed.
  if (!o.expectPath.empty()) return CompareHistory(host, o);
  std::string history = host.History();
  std::fwrite(history.data(), 1, history.size(), stdout);
  return host.AnyFailure() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = ParseArguments({argv + 1, argv + argc}, o); status != kParsed) return status;
  zephost::Host host(o.settings);
  host.SetModulePath(o.modulePath);
  host.SetShowComments(o.showComments);
  for (auto [code, n] : o.failRequests) host.FailRequest(code, n);
  // 0 means that the option was not given.
  if (o.failHandle > 0) host.FailHandleAllocation(o.failHandle);
  // "run" without scripts has already ended in the usage text; scripts named without "run" are run
  // as well.
  return o.scripts.empty() ? zephost::RunPrompt(host, o.prompt) : RunScripts(host, o);
}
