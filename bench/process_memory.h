// What a process holds, for the memory benchmarks (Linux): the heap in use as the C library
// counts it, the resident size and its peak, and a way to measure one piece of work in a child
// process of its own, so that neither what an earlier measurement freed but kept nor the peak
// of an earlier one falls into the next.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zepbench {

// Heap in use: small chunks and the blocks malloc mapped on their own.
inline double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), in bytes.
inline double StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) throw std::runtime_error("cannot read /proc/self/status");
  char line[256];
  double kb = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kb = std::strtod(line + length + 1, nullptr);
      break;
    }
  }
  std::fclose(f);
  if (kb < 0) throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
  return kb * 1024.0;
}

inline double ResidentBytes() { return StatusBytes("VmRSS"); }
inline double PeakResidentBytes() { return StatusBytes("VmHWM"); }
// The resident pages mapped from files: code and read-only data of the program and its
// libraries. A forked child shares them with its parent but faults them in again (with their
// neighbours) the first time it runs that code, so they grow with the code a piece of work
// runs, not with the memory it holds.
inline double ResidentFileBytes() { return StatusBytes("RssFile"); }

// From here on the peak resident size starts again from the present one.
inline void ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr || std::fputs("5", f) < 0) throw std::runtime_error("cannot reset VmHWM");
  std::fclose(f);
}

// What one piece of work added to the process. The resident sizes leave out the pages of
// code and files the work faulted in (codeBytes): those are the same whatever the work
// holds, and they differ between the module, a library of its own, and code inlined in the
// benchmark program.
struct MemoryGrowth {
  double heapBytes = 0;      // heap in use after the work, less before
  double residentBytes = 0;  // resident size after, less before
  double peakBytes = 0;      // highest resident size during the work, less before
  double trimmedBytes = 0;   // resident size after, once the C library gave back what it could
  double codeBytes = 0;      // resident pages mapped from files after, less before
};

// Runs `work` in a forked child and returns what it returned: a plain struct of numbers.
template <typename Result, typename Work>
Result InChild(Work&& work) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    const Result result = work();
    const bool sent = write(channel[1], &result, sizeof result) == sizeof result;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Result result{};
  const bool received = read(channel[0], &result, sizeof result) == sizeof result;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the measuring child failed");
  }
  return result;
}

// What `work` adds to a child process, from a trimmed heap. Whatever the work builds is left
// alive until the measurement after it is taken; the child then ends.
template <typename Work>
MemoryGrowth GrowthInChild(Work&& work) {
  return InChild<MemoryGrowth>([&] {
    malloc_trim(0);
    MemoryGrowth growth;
    const double heap = HeapBytes();
    ResetPeakResident();
    const double resident = ResidentBytes();
    const double code = ResidentFileBytes();
    work();
    growth.heapBytes = HeapBytes() - heap;
    // File pages are only faulted in, never dropped, while the work runs: what they add at
    // the end is at most what they added at the peak.
    growth.codeBytes = ResidentFileBytes() - code;
    growth.residentBytes = ResidentBytes() - resident - growth.codeBytes;
    growth.peakBytes = PeakResidentBytes() - resident - growth.codeBytes;
    malloc_trim(0);
    growth.trimmedBytes = ResidentBytes() - resident - (ResidentFileBytes() - code);
    return growth;
  });
}

}  // namespace zepbench
