// Fault injection and object counting, for the tests of the platform layer and the code above it.
// They exist only in the layer's test build (QV_USB_TEST_HOOKS defined, the library that the
// in-memory registry links); in the product addon every hook below is a constant that compiles to
// nothing, so the shipped binary carries none of them.
#pragma once

#include <cstddef>

#include "registry_model.h"

namespace qv::registry {

// Operations that a test can make fail or return none.
enum class Fault {
  NotificationPortCreate,  // IONotificationPortCreate gives none
  ServiceMatching,         // IOServiceMatching gives none
  FirstMatchRegistration,  // IOServiceAddMatchingNotification (first match) fails
  TerminateRegistration,   // IOServiceAddMatchingNotification (terminate) fails
  RunLoopSource,           // IONotificationPortGetRunLoopSource gives none
  StringDirectPointer,     // CFStringGetCStringPtr gives none, for every string
  StringConversion,        // CFStringGetCString gives false, for every string
  StringMaximumSize,       // CFStringGetMaximumSizeForEncoding gives -1
  RegistryEntryId,         // IORegistryEntryGetRegistryEntryID fails and leaves the ID alone
};

#ifdef QV_USB_TEST_HOOKS

// Asked on every call of a faultable operation; true makes that call fail. Defined by the test
// double that is linked in (the in-memory registry).
bool faultInjected(Fault fault);

// The string flags of StringValue: this one value takes the "none" or failure path.
inline bool noDirectPointer(const StringValue& value) {
  return value.noDirectPointer;
}
inline bool conversionFails(const StringValue& value) {
  return value.conversionFails;
}
inline bool maximumSizeNotPositive(const StringValue& value) {
  return value.maximumSizeNotPositive;
}

// A release of an unknown or already released object (CFRelease, IOObjectRelease,
// IONotificationPortDestroy).
void countInvalidRelease();

// A notification was armed or disarmed; the caller holds the registry's lock.
void armedChanged();

// Objects handed out by the platform operations and not yet released.
struct ObjectCounts {
  size_t cfObjects = 0;        // references to strings, numbers, data, dictionaries
  size_t ioObjects = 0;        // io_object_t handles: services and iterators
  size_t ports = 0;            // notification ports
  size_t invalidReleases = 0;  // releases of unknown or already released objects (cumulative)
};
ObjectCounts objectCounts();
// cfObjects + ioObjects + ports: 0 when everything handed out was released.
size_t outstandingObjects();
// Sets invalidReleases back to 0.
void resetInvalidReleases();

// Notifications whose iterator has been drained, so that the next change calls their callback
// (the monitor's two after its first pass). With waitForArmedNotifications a test waits for the
// monitor to be set up; false if `count` was not reached within `timeoutMs`.
size_t armedNotifications();
bool waitForArmedNotifications(size_t count, int timeoutMs);

#else

constexpr bool faultInjected(Fault) {
  return false;
}
constexpr bool noDirectPointer(const StringValue&) {
  return false;
}
constexpr bool conversionFails(const StringValue&) {
  return false;
}
constexpr bool maximumSizeNotPositive(const StringValue&) {
  return false;
}
inline void countInvalidRelease() {}
inline void armedChanged() {}

#endif

}  // namespace qv::registry
