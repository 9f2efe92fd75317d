// Test support over the in-memory registry: a fixture that starts from an empty registry and ends
// by checking that every object handed out was released exactly once, and helpers that obtain
// services and iterators through the platform operations themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_registry.h"
#include "platform.h"

namespace qv::test {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { memory_registry::reset(); }
  void TearDown() override {
    const registry::ObjectCounts counts = registry::objectCounts();
    EXPECT_EQ(counts.cfObjects, 0u) << "CF objects not released";
    EXPECT_EQ(counts.ioObjects, 0u) << "services or iterators not released";
    EXPECT_EQ(counts.ports, 0u) << "notification ports not destroyed";
    EXPECT_EQ(counts.invalidReleases, 0u) << "releases of objects not held";
    memory_registry::reset();
  }
};

inline registry::StringValue text(std::string bytes) {
  return registry::StringValue{std::move(bytes)};
}

inline void ignoreNotification(void*, io_iterator_t) {}

// A port with both USB notifications registered; the iterators are drained by the test.
struct NotificationPair {
  explicit NotificationPair(IOServiceMatchingCallback onAdded = ignoreNotification,
                            IOServiceMatchingCallback onRemoved = ignoreNotification,
                            void* refCon = nullptr)
      : port(IONotificationPortCreate(kIOMainPortDefault)) {
    EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOFirstMatchNotification,
                                               IOServiceMatching(registry::kUsbDeviceClass),
                                               onAdded, refCon, &added),
              kIOReturnSuccess);
    EXPECT_EQ(IOServiceAddMatchingNotification(port, kIOTerminatedNotification,
                                               IOServiceMatching(registry::kUsbDeviceClass),
                                               onRemoved, refCon, &removed),
              kIOReturnSuccess);
  }
  ~NotificationPair() {
    if (added != 0) IOObjectRelease(added);
    if (removed != 0) IOObjectRelease(removed);
    IONotificationPortDestroy(port);
  }
  NotificationPair(const NotificationPair&) = delete;
  NotificationPair& operator=(const NotificationPair&) = delete;

  IONotificationPortRef port;
  io_iterator_t added = 0;
  io_iterator_t removed = 0;
};

// The IDs of the services left in `iterator`, releasing each service.
inline std::vector<uint64_t> drainIds(io_iterator_t iterator) {
  std::vector<uint64_t> ids;
  while (io_service_t service = IOIteratorNext(iterator)) {
    uint64_t id = 0;
    IORegistryEntryGetRegistryEntryID(service, &id);
    ids.push_back(id);
    IOObjectRelease(service);
  }
  return ids;
}

// A service handle for the live USB device entry `id` (the caller releases it), or 0.
inline io_service_t serviceFor(uint64_t id) {
  NotificationPair pair;
  io_service_t found = 0;
  while (io_service_t service = IOIteratorNext(pair.added)) {
    uint64_t serviceId = 0;
    IORegistryEntryGetRegistryEntryID(service, &serviceId);
    if (found == 0 && serviceId == id) {
      found = service;
    } else {
      IOObjectRelease(service);
    }
  }
  return found;
}

}  // namespace qv::test
