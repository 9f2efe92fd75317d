#include "device_cache.h"

#include <utility>

#include "delivery.h"
#include "registry_strings.h"

namespace {

// Never destroyed, like MonitorState: exit handlers may run while the monitor thread still fills
// it.
DeviceCache& cache = *new DeviceCache;

// The service's registry entry ID, or 0 when it has none that can be read.
uint64_t entryIdOf(io_service_t service) {
  uint64_t id = 0;
  IORegistryEntryGetRegistryEntryID(service, &id);  // leaves 0 when it fails
  return id;
}

}  // namespace

void handleAdded(io_iterator_t iterator, bool emit) {
  while (io_service_t service = IOIteratorNext(iterator)) {
    const uint64_t id = entryIdOf(service);
    auto [name, manufacturer] = readDeviceStrings(service);
    if (id != 0) cache[id] = DeviceInfo{name, manufacturer};
    if (emit) emitDeviceEvent("add", std::move(name), std::move(manufacturer));
    IOObjectRelease(service);
  }
}

void handleRemoved(io_iterator_t iterator, bool emit) {
  while (io_service_t service = IOIteratorNext(iterator)) {
    const uint64_t id = entryIdOf(service);
    auto [name, manufacturer] = readDeviceStrings(service);
    if (id != 0) {
      auto cached = cache.find(id);
      if (cached != cache.end()) {
        // What the registry still gives wins; the cache fills only what came back empty.
        if (name.empty()) name = std::move(cached->second.deviceName);
        if (manufacturer.empty()) manufacturer = std::move(cached->second.manufacturer);
        cache.erase(cached);
      }
    }
    if (emit) emitDeviceEvent("remove", std::move(name), std::move(manufacturer));
    IOObjectRelease(service);
  }
}

void deviceAddedCallback(void*, io_iterator_t iterator) {
  handleAdded(iterator, true);
}

void deviceRemovedCallback(void*, io_iterator_t iterator) {
  handleRemoved(iterator, true);
}

void clearDeviceCache() {
  cache.clear();
}

const DeviceCache& deviceCache() {
  return cache;
}
