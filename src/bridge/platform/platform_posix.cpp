// Native build: the thread id comes from the kernel; the version and message-box functions
// are imported from the executable that loaded the module.
#include "bridge/platform/platform.h"

#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
// C linkage keeps these names unmangled, so they resolve against the executable's exports. The
// int32_t results stand for the Windows BOOL, where nonzero means success.
uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size);
uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* ignored);
int32_t GetFileVersionInfoA(const char* file, uint32_t ignored, uint32_t size, void* data);
int32_t VerQueryValueA(const void* block, const char* subBlock, void** value, uint32_t* length);
int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type);
}

namespace zep::platform {

// The kernel's id is a plain integer, unlike the opaque pthread_t, and is never 0 for a running
// thread, so it cannot match the bridge's unset main thread id.
uint64_t CurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

uint32_t ModuleFileName(void* module, char* buffer, uint32_t size) {
  return GetModuleFileNameA(module, buffer, size);
}

uint32_t FileVersionInfoSize(const char* file) {
  uint32_t ignored = 0;
  return GetFileVersionInfoSizeA(file, &ignored);
}

bool FileVersionInfo(const char* file, uint32_t size, void* data) {
  return GetFileVersionInfoA(file, 0, size, data) != 0;
}

// On success the value points into the block itself, so the block must outlive its use.
bool QueryVersionValue(const void* block, const char* subBlock, void** value, uint32_t* length) {
  return VerQueryValueA(block, subBlock, value, length) != 0;
}

void ShowMessageBox(const char* text, const char* caption) {
  constexpr uint32_t kOkButton = 0;  // MB_OK
  MessageBoxA(nullptr, text, caption, kOkButton);
}

}  // namespace zep::platform
