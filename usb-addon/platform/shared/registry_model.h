// The registry that stands in for the I/O Registry off macOS: entries with parent links and
// properties, notifications of appearing and terminating services, and the objects handed out
// through the platform operations (counted in the test build, test_hooks.h). Both backends feed
// it: the in-memory registry for tests (memory_registry.h) and the libudev backend. All functions
// here are thread-safe: the model is changed from any thread and read on the monitor thread,
// under one mutex inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "iokit.h"

namespace qv::registry {

// A string property: UTF-8 bytes, possibly with an embedded zero. In the test build the flags
// make the string operations take their "none" or failure paths for this one value.
struct StringValue {
  std::string bytes;
#ifdef QV_USB_TEST_HOOKS
  bool noDirectPointer = false;         // CFStringGetCStringPtr gives none
  bool conversionFails = false;         // CFStringGetCString gives false
  bool maximumSizeNotPositive = false;  // CFStringGetLength gives 0, so the maximum size is 0
#endif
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

// What a backend adds to the model. Every hook is called without the model's lock held, so a hook
// may call the functions above. The hooks run on the thread that owns the port.
class Backend {
 public:
  virtual ~Backend() = default;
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

}  // namespace qv::registry
