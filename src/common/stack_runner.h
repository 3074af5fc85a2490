// Work that needs more stack than the calling thread may have runs on a thread of its own.
#pragma once

#include <cstddef>

namespace zep {

// Runs work(context) on a new thread with a stack of `bytes` and waits for it. Raises
// std::bad_alloc when the thread cannot be started.
void RunOnOwnStack(void (*work)(void*), void* context, std::size_t bytes);

}  // namespace zep
