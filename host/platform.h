// The only part of the host that knows which operating system it runs on: loading the module
// library, the executable's own path and handle, and reading the module's error texts from
// the module file. One source file per platform implements it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The host functions a module imports from the host executable.
#if defined(_WIN32)
#define ZEPHOST_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEPHOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace zephost::platform {

// Null on failure, with the system's reason in error.
void* OpenLibrary(const std::string& path, std::string& error);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// Full path of the running host executable.
std::string ExecutablePath();
// What GetOrvanModule hands the module: the module handle of the host executable.
void* ExecutableModule();

// The texts of the module's own result codes 10001, 10002, ... as the module file carries
// them: on Windows the "STR#" resource 1100, in the native build the section ".zep_rsrc" of
// the module file (the same bytes). Empty when the module carries none.
std::vector<std::string> ModuleErrorTexts(void* library, const std::string& path);

// Ctrl-C at the interactive prompt: from CatchInterrupts on it no longer ends the host, and
// TakeInterrupt says whether one came since it was last asked. A blocked read of the terminal
// returns when one comes.
void CatchInterrupts();
bool TakeInterrupt();

// Splits an error-text resource: texts each ending in a zero byte, the list ending in an
// empty text (a further zero byte). Empty when the bytes are not such a list.
std::vector<std::string> SplitErrorTexts(std::string_view bytes);

}  // namespace zephost::platform
