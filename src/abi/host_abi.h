// The C types and host-executable functions that the module shares with its host.
// Layouts and meanings are fixed by the host's extension interface; nothing here is ours
// to change.
#pragma once

#include <cstdint>

extern "C" {

typedef char** Handle;            // host memory handle: pointer to a pointer to the block
typedef void** HostRecordHandle;  // pointer to a pointer to the packed host record
typedef void** WaveHandle;        // pointer to a pointer to the wave record
typedef void* DataFolderHandle;   // opaque to the module

typedef void (*HostCallbackEntry)(void* arg);
typedef void (*ModuleMessageEntry)(void);
typedef int32_t (*OperationRunnerEntry)(void* params);

// Exported by the host executable (imported from Orvan64.exe on Windows, resolved from the
// loading executable in the native build).
Handle NewHandle(int64_t size);
int64_t GetHandleSize(Handle h);
void SetHandleSize(Handle h, int64_t size);
int32_t MemError(void);
void DisposeHandle(Handle h);
void* NewPtr(int64_t size);
void DisposePtr(void* p);
uint32_t TickCount(void);
void* GetOrvanModule(void);

// The module's single export.
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    int32_t ZEPMain(HostRecordHandle record);

}  // extern "C"
