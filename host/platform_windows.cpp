// Windows host (Orvan64.exe): the module is loaded with LoadLibrary and its error texts come
// from its "STR#" resource, as the real host reads them. The version and message-box
// functions the module calls are the system's own, so the host plays none of them.
#include <windows.h>

#include <string>

#include "platform.h"

namespace zephost::platform {

namespace {
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = "error " + std::to_string(code);
  if (n > 0 && text != nullptr) {
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    result += ": " + message;
  }
  if (text != nullptr) LocalFree(text);
  return result;
}
}  // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) error = "LoadLibrary " + path + ": " + LastErrorText();
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof symbol);
  __builtin_memcpy(&address, &symbol, sizeof address);
  return address;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string ExecutablePath() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string("Orvan64.exe");
}

void* ExecutableModule() { return GetModuleHandleA(nullptr); }

std::vector<std::string> ModuleErrorTexts(void* library, const std::string&) {
  constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  HMODULE module = static_cast<HMODULE>(library);
  HRSRC found = FindResourceExA(module, "STR#", MAKEINTRESOURCEA(1100), kUsEnglish);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  return SplitErrorTexts(
      std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found)));
}

}  // namespace zephost::platform
