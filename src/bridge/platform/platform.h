// The only place that knows which operating system the module runs on. One small source
// file per platform implements these functions; nothing else in the module tests for the
// platform. On Windows they are the system's own functions; in the native build the
// version and message-box functions come from the host executable, with the Windows
// meaning, so that a host can play the executable's file version and observe the box.
#pragma once

#include <cstdint>

namespace zep::platform {

// Id of the calling thread, as the system numbers threads.
uint64_t CurrentThreadId();

uint32_t ModuleFileName(void* module, char* buffer, uint32_t size);
uint32_t FileVersionInfoSize(const char* file);
bool FileVersionInfo(const char* file, uint32_t size, void* data);
// Looks up a sub-block ("\\" is the fixed file information) of a version information block.
bool QueryVersionValue(const void* block, const char* subBlock, void** value, uint32_t* length);
// A box with one OK button and no owner window.
void ShowMessageBox(const char* text, const char* caption);

}  // namespace zep::platform
