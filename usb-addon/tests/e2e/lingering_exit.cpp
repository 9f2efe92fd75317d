// Test-only LD_PRELOAD library: an exit handler of some other library in the host that takes its
// time, as hosts with many libraries have. It runs after the exit handlers of libraries loaded
// later (the addon among them), so whatever those destroy while a thread of theirs still runs is
// used after its destruction meanwhile, instead of the process being gone a moment later.
#include <time.h>

namespace {

constexpr long kLingerNanoseconds = 100L * 1000 * 1000;

__attribute__((destructor)) void lingerAtExit() {
  timespec rest{0, kLingerNanoseconds};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

}  // namespace
