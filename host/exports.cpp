// The nine functions a module imports from the host executable. The Windows functions that
// the native host plays are in system_functions_posix.cpp.
#include <cstdint>

#include "handles.h"
#include "module_code.h"
#include "platform.h"
#include "session.h"

using zephost::Handles;

// The call is counted before the work, so refused requests count too. After a null return,
// MemError on the same thread gives the code.
ZEPHOST_EXPORT char** NewHandle(int64_t size) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("NewHandle");
  return Handles().New(size);
}

ZEPHOST_EXPORT int64_t GetHandleSize(char** h) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("GetHandleSize");
  return Handles().Size(h);
}

// Nothing is returned, so the caller learns of a refused size from MemError, which must be asked
// on the same thread before another memory call replaces the code.
ZEPHOST_EXPORT void SetHandleSize(char** h, int64_t size) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("SetHandleSize");
  Handles().Resize(h, size);
}

ZEPHOST_EXPORT int32_t MemError(void) {
  zephost::CountExportCall("MemError");
  return Handles().LastError();
}

// The result of Dispose is dropped: an unknown handle shows up through the fault sink and
// MemError, while null is accepted and leaves the last code unchanged.
ZEPHOST_EXPORT void DisposeHandle(char** h) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("DisposeHandle");
  Handles().Dispose(h);
}

ZEPHOST_EXPORT void* NewPtr(int64_t size) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("NewPtr");
  return Handles().NewPtr(size);
}

ZEPHOST_EXPORT void DisposePtr(void* p) {
  const zephost::HostCodeScope hostCode;
  zephost::CountExportCall("DisposePtr");
  Handles().DisposePtr(p);
}

ZEPHOST_EXPORT uint32_t TickCount(void) { return zephost::CurrentTicks(); }

ZEPHOST_EXPORT void* GetOrvanModule(void) { return zephost::platform::ExecutableModule(); }
