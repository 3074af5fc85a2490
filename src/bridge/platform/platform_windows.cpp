// Windows build: the system's own functions. The version functions read the host
// executable's version resource; the box shows on the desktop (without a display it
// returns at once).
#include <windows.h>

#include "bridge/platform/platform.h"

namespace zep::platform {

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

uint32_t ModuleFileName(void* module, char* buffer, uint32_t size) {
  return GetModuleFileNameA(static_cast<HMODULE>(module), buffer, size);
}

uint32_t FileVersionInfoSize(const char* file) {
  DWORD ignored = 0;
  return GetFileVersionInfoSizeA(file, &ignored);
}

bool FileVersionInfo(const char* file, uint32_t size, void* data) {
  return GetFileVersionInfoA(file, 0, size, data) != FALSE;
}

bool QueryVersionValue(const void* block, const char* subBlock, void** value, uint32_t* length) {
  UINT valueLength = 0;
  const BOOL found = VerQueryValueA(block, subBlock, value, &valueLength);
  *length = valueLength;
  return found != FALSE;
}

void ShowMessageBox(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}

}  // namespace zep::platform
