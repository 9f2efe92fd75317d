#include "memory_registry.h"

#include <map>
#include <mutex>
#include <utility>

namespace qv::memory_registry {
namespace {

// The in-memory backend adds nothing to the model (its entries come from tests); beside it, the
// faults that tests plan.
class Faults {
 public:
  bool injected(Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = plans_.find(fault);
    if (found == plans_.end()) return false;
    if (found->second > 0) {
      --found->second;
      return false;
    }
    return true;
  }

  void set(Fault fault, bool on, unsigned skipCalls) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on) {
      plans_[fault] = skipCalls;
    } else {
      plans_.erase(fault);
    }
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    plans_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<Fault, unsigned> plans_;  // active faults: calls that still succeed first
};

// Never destroyed: platform calls may come from thread-local destructors at process exit.
registry::Backend& memoryBackend() {
  static registry::Backend* const instance = new registry::Backend;
  return *instance;
}

Faults& faults() {
  static Faults* const instance = new Faults;
  return *instance;
}

const std::pair<std::string_view, Fault> kFaultNames[] = {
    {"notificationPortCreate", Fault::NotificationPortCreate},
    {"serviceMatching", Fault::ServiceMatching},
    {"firstMatchRegistration", Fault::FirstMatchRegistration},
    {"terminateRegistration", Fault::TerminateRegistration},
    {"runLoopSource", Fault::RunLoopSource},
    {"stringDirectPointer", Fault::StringDirectPointer},
    {"stringConversion", Fault::StringConversion},
    {"stringMaximumSize", Fault::StringMaximumSize},
    {"registryEntryId", Fault::RegistryEntryId},
};

}  // namespace

bool add(EntryDescription entry) {
  return registry::addEntry(std::move(entry));
}

bool terminate(uint64_t id, PropertyMap remaining) {
  return registry::terminateEntry(id, std::move(remaining));
}

void setFault(Fault fault, bool on, unsigned skipCalls) {
  faults().set(fault, on, skipCalls);
}

std::optional<Fault> faultByName(std::string_view name) {
  for (const auto& [faultName, fault] : kFaultNames) {
    if (faultName == name) return fault;
  }
  return std::nullopt;
}

size_t outstandingObjects() {
  return registry::outstandingObjects();
}

void reset() {
  registry::clearEntries();
  faults().clear();
  registry::resetInvalidReleases();
}

}  // namespace qv::memory_registry

namespace qv::registry {

Backend& backend() {
  return memory_registry::memoryBackend();
}

bool faultInjected(Fault fault) {
  return memory_registry::faults().injected(fault);
}

}  // namespace qv::registry
