// Small helpers that unit tests share: the runner an operation registered with the
// stand-in host, what one line printed, and running work on a thread with a host-sized
// small stack.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "zephost.h"

namespace zeptest {

// The runner the module registered for `name`, to call with a record the test fills.
inline zephost::RunnerFunction RunnerOf(const zephost::Host& host, const std::string& name) {
  for (const auto& op : host.Operations()) {
    if (op.parsed.name == name) return op.runner;
  }
  ADD_FAILURE() << "operation not registered: " << name;
  return nullptr;
}

// One line run by zephost: its result, and everything it added to the history but its echo.
struct LineRun {
  int32_t result;
  std::string output;
};
inline LineRun RunLine(zephost::Host& host, const std::string& line) {
  const std::size_t before = host.History().size();
  const int32_t result = host.Run(line);
  const std::string added = host.History().substr(before);
  return {result, added.substr(added.find('\n') + 1)};
}
inline std::string Output(zephost::Host& host, const std::string& line) {
  return RunLine(host, line).output;
}

// Runs `work` on a thread whose stack holds `bytes`.
inline void OnStackOf(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs `work` on a thread with a 1 MiB stack, the smallest a host procedure thread gets.
inline void OnSmallStack(const std::function<void()>& work) {
  OnStackOf(std::size_t{1} << 20, work);
}

}  // namespace zeptest
