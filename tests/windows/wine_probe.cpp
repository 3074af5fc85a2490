// Ends the way its argument says, so that the tests can show that Wine hands a crash to the
// test runner as a failure and a clean exit as success.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  if (std::strcmp(how, "exit") == 0) return argc > 2 ? std::atoi(argv[2]) : 0;
  if (std::strcmp(how, "crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (std::strcmp(how, "abort") == 0) std::abort();
  if (std::strcmp(how, "throw") == 0) throw std::runtime_error("not caught");
  std::fprintf(stderr, "usage: wine_probe exit [N] | crash | abort | throw\n");
  return 2;
}
