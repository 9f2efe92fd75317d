#include "failing_spawn.h"

#include <atomic>
#include <system_error>

#include "../../src/monitor_thread.h"

namespace {
std::atomic<bool> failNextSpawn{false};
}

void failNextMonitorThreadSpawn() {
  failNextSpawn.store(true);
}

// Stands in for the product's spawnMonitorThread: the same thread, unless a test asked for the
// next creation to be refused the way the system refuses one.
std::thread spawnMonitorThread() {
  if (failNextSpawn.exchange(false)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(monitorThreadMain);
}
