// Ctrl-C as a request, not an ending: the handler only notes it. It is installed without
// SA_RESTART, so that a read of the terminal returns and the prompt can discard its line.
#include <signal.h>

#include "platform.h"

namespace zephost::platform {

namespace {

volatile sig_atomic_t gInterrupted = 0;

void NoteInterrupt(int) { gInterrupted = 1; }

}  // namespace

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

bool TakeInterrupt() {
  bool interrupted = gInterrupted != 0;
  gInterrupted = 0;
  return interrupted;
}

}  // namespace zephost::platform
