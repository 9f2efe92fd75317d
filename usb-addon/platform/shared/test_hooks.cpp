// The counting half of the test hooks (test_hooks.h), built only into the platform layer's test
// build. Fault injection itself is the test double's (faultInjected).
#include "test_hooks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "cf_object.h"
#include "registry_state.h"

namespace qv::registry {
namespace {

using detail::State;
using detail::state;

std::atomic<size_t> invalidReleaseCount{0};

// Never destroyed, as the state it watches.
std::condition_variable& armedCondition() {
  static std::condition_variable* const condition = new std::condition_variable;
  return *condition;
}

size_t countArmed(const State& s) {
  size_t armed = 0;
  for (IONotificationPortRef port : s.ports) {
    for (const auto& n : port->notifications) {
      if (n->armed && !n->cancelled) ++armed;
    }
  }
  return armed;
}

}  // namespace

void countInvalidRelease() {
  ++invalidReleaseCount;
}

void armedChanged() {
  armedCondition().notify_all();
}

ObjectCounts objectCounts() {
  ObjectCounts counts;
  counts.cfObjects = cf::outstandingCfObjects();
  counts.invalidReleases = invalidReleaseCount.load();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  counts.ioObjects = s.handles.size();
  counts.ports = s.ports.size();
  return counts;
}

size_t outstandingObjects() {
  const ObjectCounts counts = objectCounts();
  return counts.cfObjects + counts.ioObjects + counts.ports;
}

void resetInvalidReleases() {
  invalidReleaseCount.store(0);
}

size_t armedNotifications() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return countArmed(s);
}

bool waitForArmedNotifications(size_t count, int timeoutMs) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  return armedCondition().wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return countArmed(s) >= count; });
}

}  // namespace qv::registry
