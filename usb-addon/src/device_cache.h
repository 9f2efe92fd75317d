// The names of every USB device seen during a monitor run, keyed by registry entry ID, so that a
// removal can be named after the device's names can no longer be read; and the handlers that
// turn the attach and detach notifications into device events. Monitor thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform.h"

struct DeviceInfo {
  std::string deviceName;
  std::string manufacturer;
};

// Registry entry ID (never 0) to the names last read for it.
using DeviceCache = std::map<uint64_t, DeviceInfo>;

// Drains `iterator` of newly matched services: caches each one's names under its ID and, when
// `emit` is set, reports it as "add". Every service is released.
void handleAdded(io_iterator_t iterator, bool emit);

// Drains `iterator` of terminated services: completes empty names from the cache, erases the
// cache entry and, when `emit` is set, reports the service as "remove". Every service is released.
void handleRemoved(io_iterator_t iterator, bool emit);

// The notification callbacks for attach and detach; the user data is not used.
void deviceAddedCallback(void* refCon, io_iterator_t iterator);
void deviceRemovedCallback(void* refCon, io_iterator_t iterator);

// Empties the cache at the end of a monitor run.
void clearDeviceCache();

// The cache as it is now, for tests.
const DeviceCache& deviceCache();
