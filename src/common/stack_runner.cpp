/*
 * Lends a function a larger stack by running it on a temporary thread while the caller blocks
 * until it ends.
 */
#include "common/stack_runner.h"

#include <pthread.h>

#include <new>

namespace zep {

// POSIX threads serve both builds: the Windows toolchain's thread library provides them too.
void RunOnOwnStack(void (*work)(void*), void* context, std::size_t bytes) {
  // Lives in the caller's frame; the join below keeps it valid while the thread reads it.
  struct Start {
    void (*work)(void*);
    void* context;
  } start{work, context};

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::bad_alloc();
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* raw) -> void* {
                             auto* s = static_cast<Start*>(raw);
                             // An exception must not leave work: escaping the thread's start
                             // function ends the process.
                             s->work(s->context);
                             return nullptr;
                           },
                           &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) throw std::bad_alloc();
  // Also makes everything work wrote visible to the caller.
  pthread_join(thread, nullptr);
}

}  // namespace zep
