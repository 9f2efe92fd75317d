// The registry that stands in for the I/O Registry off macOS: entries with parent links and
// properties, notifications of appearing and terminating services, and the counts of objects
// handed out through the platform operations. Both backends feed it: the in-memory registry for
// tests (memory_registry.h) and the libudev backend. All functions here are thread-safe: the model
// is changed from any thread and read on the monitor thread, under one mutex inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "iokit.h"

namespace qv::registry {

// A string property: UTF-8 bytes, possibly with an embedded zero. The flags make the string
// operations take their "none" or failure paths for this one value.
struct StringValue {
  std::string bytes;
  bool noDirectPointer = false;         // CFStringGetCStringPtr gives none
  bool conversionFails = false;         // CFStringGetCString gives false
  bool maximumSizeNotPositive = false;  // CFStringGetLength gives 0, so the maximum size is 0
};

struct NumberValue {
  int64_t value = 0;
};

struct DataValue {
  std::vector<uint8_t> bytes;
};

using PropertyValue = std::variant<StringValue, NumberValue, DataValue>;
using PropertyMap = std::map<std::string, PropertyValue>;  // key: UTF-8 bytes

// The class of USB device services, the one the monitor matches.
inline constexpr const char* kUsbDeviceClass = "IOUSBDevice";

// One registry entry. The ID is any 64-bit value, 0 included; parentId 0 means "no parent", so an
// entry with ID 0 cannot be anyone's parent.
struct EntryDescription {
  uint64_t id = 0;
  uint64_t parentId = 0;
  std::string className = kUsbDeviceClass;
  PropertyMap properties;
};

// Adds a live entry and queues first-match notifications to every port registered for its class.
// False (and no change) when a live entry with that ID exists already.
bool addEntry(EntryDescription entry);

// Takes a live entry out of the registry and queues terminate notifications. Services that still
// refer to it keep its ID but see only `remaining` as properties and have no ancestors. Children
// stay, but their ancestor search stops where the terminated entry was. False if no live entry.
bool terminateEntry(uint64_t id, PropertyMap remaining = {});

// A live entry appears anew: its properties are replaced and first-match notifications queued
// again, as for a service matched a second time. False if no live entry.
bool reannounceEntry(uint64_t id, PropertyMap properties);

// Changes properties of a live entry without any notification. False if no live entry.
bool setProperty(uint64_t id, const std::string& key, PropertyValue value);
bool removeProperty(uint64_t id, const std::string& key);

bool hasEntry(uint64_t id);
std::vector<uint64_t> entryIds();  // live entries, ascending

// Drops every live entry without notifications (e.g. before a backend enumerates afresh).
void clearEntries();

// Operations that a backend can make fail or return none, for tests of the failure paths.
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

// What a backend adds to the model. Every hook is called without the model's lock held, so a hook
// may call the functions above. Hooks other than fails() run on the thread that owns the port.
class Backend {
 public:
  virtual ~Backend() = default;
  // Asked on every call of a faultable operation; true makes that call fail.
  virtual bool fails(Fault) { return false; }
  // Called by IONotificationPortCreate before it returns the port (e.g. bind a device monitor,
  // then enumerate into the model). False makes the creation give none.
  virtual bool portCreated(IONotificationPortRef) { return true; }
  // Called by IONotificationPortDestroy before the port goes away.
  virtual void portDestroyed(IONotificationPortRef) {}
  // A descriptor that the port's run-loop source also waits on (-1: none). Asked once, right
  // after portCreated.
  virtual int portFd(IONotificationPortRef) { return -1; }
  // Called on the run loop's thread whenever the port's source fires (its descriptor readable or
  // notifications queued), before the queued notifications are delivered.
  virtual void pump(IONotificationPortRef) {}
};

// Makes the port's source fire on its run loop, so that the backend's pump() runs there: for
// backends whose changes arrive other than on a descriptor. Any thread; nothing for a port that
// is gone.
void signalPort(IONotificationPortRef port);

// The backend of this build. Defined by the backend library that is linked in (the in-memory
// registry or the libudev one), not by the model.
Backend& backend();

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

}  // namespace qv::registry
