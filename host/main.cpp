// zephost: runs scripts against a module, or offers an interactive prompt.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "line_reader.h"
#include "platform.h"
#include "zephost.h"

namespace {

std::string ExecutableDir() {
  const std::string path = zephost::platform::ExecutablePath();
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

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
  if (n * m > 4000000) {
    for (size_t i = 0; i < std::max(n, m); ++i) {
      if (i >= n || i >= m || a[i] != b[i]) {
        std::printf("first difference at line %zu:\n-%s\n+%s\n", i + 1, i < n ? a[i].c_str() : "",
                    i < m ? b[i].c_str() : "");
        return;
      }
    }
    std::printf("files differ in their final line end\n");
    return;
  }
  std::vector<std::vector<int>> l(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
  std::printf("--- expected\n+++ actual\n");
  size_t i = 0, j = 0;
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
    "usage: zephost                            interactive prompt (help lists the commands)\n"
    "       zephost run [OPTIONS] SCRIPT...    run scripts, history to standard output\n"
    "       zephost run [OPTIONS] --expect NAME.expected NAME.orv\n"
    "options: --module PATH  --mode=record|legacy  --waves=fast|requests  --expect FILE\n"
    "         --stop-on-error  --fail-request CODE:N  --fail-handle N  --quiet\n"
    "         --show-comments (comment lines and script names appear in the history)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A folder opens as an empty file on some systems; a script or expected history never is one.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

int FolderError(const std::string& path) {
  std::fprintf(stderr, "zephost: %s is a folder, not a file\n", path.c_str());
  return 2;
}

// Interactive: each line's part of the history is shown as it is made.
int Prompt(zephost::Host& host) {
  std::string line;
  size_t shown = 0;
  auto complete = [&host](const std::string& before) { return host.Completions(before); };
  while (!host.QuitRequested() && zephost::ReadPromptLine("zephost> ", complete, line)) {
    host.Run(line);
    std::string h = host.History();
    std::fputs(h.c_str() + shown, stdout);
    shown = h.size();
  }
  return host.AnyFailure() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool runCommand = !args.empty() && args[0] == "run";
  if (runCommand) args.erase(args.begin());
  bool showComments = false;
  zephost::HostSettings settings;
  std::string modulePath = ExecutableDir() + "/JSON-64.zep";
  std::string expectPath;
  std::vector<std::string> scripts;
  std::vector<std::pair<int, int>> failRequests;
  int failHandle = 0;
  bool quiet = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& option) -> std::string {
      if (a.rfind(option + "=", 0) == 0) return a.substr(option.size() + 1);
      if (i + 1 >= args.size()) throw std::runtime_error(option + " needs a value");
      return args[++i];
    };
    try {
      if (a == "--module" || a.rfind("--module=", 0) == 0) {
        modulePath = value("--module");
      } else if (a == "--mode" || a.rfind("--mode=", 0) == 0) {
        std::string v = value("--mode");
        if (v != "record" && v != "legacy") return Usage();
        settings.acceptRecords = v == "record";
      } else if (a == "--waves" || a.rfind("--waves=", 0) == 0) {
        std::string v = value("--waves");
        if (v != "fast" && v != "requests") return Usage();
        settings.waveLayout =
            v == "fast" ? zephost::WaveLayout::kFast : zephost::WaveLayout::kRequests;
      } else if (a == "--expect" || a.rfind("--expect=", 0) == 0) {
        expectPath = value("--expect");
      } else if (a == "--stop-on-error") {
        settings.stopOnError = true;
      } else if (a == "--fail-request" || a.rfind("--fail-request=", 0) == 0) {
        std::string v = value("--fail-request");
        int code, n;
        if (std::sscanf(v.c_str(), "%d:%d", &code, &n) != 2) return Usage();
        failRequests.push_back({code, n});
      } else if (a == "--fail-handle" || a.rfind("--fail-handle=", 0) == 0) {
        failHandle = std::stoi(value("--fail-handle"));
      } else if (a == "--quiet") {
        quiet = true;
      } else if (a == "--show-comments") {
        showComments = true;
      } else if (a == "-h" || a == "--help") {
        return Usage();
      } else if (a.rfind("--", 0) == 0) {
        return Usage();
      } else {
        scripts.push_back(a);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zephost: %s\n", e.what());
      return Usage();
    }
  }
  if (!expectPath.empty() && scripts.size() != 1) return Usage();
  if (runCommand && scripts.empty()) return Usage();
  for (const auto& path : scripts)
    if (IsFolder(path)) return FolderError(path);
  if (!expectPath.empty() && IsFolder(expectPath)) return FolderError(expectPath);

  zephost::Host host(settings);
  host.SetModulePath(modulePath);
  host.SetShowComments(showComments);
  for (auto [code, n] : failRequests) host.FailRequest(code, n);
  if (failHandle > 0) host.FailHandleAllocation(failHandle);

  if (scripts.empty()) return Prompt(host);

  for (const auto& path : scripts) {
    std::string text;
    if (!ReadFile(path, text)) {
      std::fprintf(stderr, "zephost: cannot read %s\n", path.c_str());
      return 2;
    }
    // Several scripts as one story: each begins with its name.
    if (showComments && scripts.size() > 1) host.Run("# == " + path + " ==");
    bool ok = host.RunScript(text);
    if (!ok && host.Settings().stopOnError) break;
  }
  if (!host.LoadError().empty()) std::fprintf(stderr, "zephost: %s\n", host.LoadError().c_str());

  std::string history = host.History();
  if (expectPath.empty()) {
    std::fwrite(history.data(), 1, history.size(), stdout);
    return host.AnyFailure() ? 1 : 0;
  }
  std::string expected;
  if (!ReadFile(expectPath, expected)) {
    std::fprintf(stderr, "zephost: cannot read %s\n", expectPath.c_str());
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
  if (match && !faults) {
    if (!quiet) std::printf("zephost: history matches %s\n", expectPath.c_str());
    return 0;
  }
  return 1;
}
