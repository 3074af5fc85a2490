// Ctrl-C as a request, not an ending: the console's handler only notes it.
#include <windows.h>

#include <atomic>

#include "platform.h"

namespace zephost::platform {

namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI NoteInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  gInterrupted = true;
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(NoteInterrupt, TRUE); }

bool TakeInterrupt() { return gInterrupted.exchange(false); }

}  // namespace zephost::platform
