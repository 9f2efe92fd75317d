// The in-memory registry: the backend for tests. Tests (GoogleTest, or JavaScript through the test
// addon's control surface) add and terminate entries, make platform operations fail, and check
// that every object handed out was released. All functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "registry_model.h"
#include "test_hooks.h"

namespace qv::memory_registry {

using registry::DataValue;
using registry::EntryDescription;
using registry::Fault;
using registry::NumberValue;
using registry::PropertyMap;
using registry::PropertyValue;
using registry::StringValue;

// Adds an entry; first-match notifications reach the callbacks of every port registered for its
// class. False when a live entry with that ID exists.
bool add(EntryDescription entry);

// Terminates an entry; terminate notifications follow. The terminated entry shows only
// `remaining` as properties. False when there is no live entry with that ID.
bool terminate(uint64_t id, PropertyMap remaining = {});

// Makes `fault` happen: when `on`, the first `skipCalls` calls of the operation from now on still
// succeed and every later one fails. Off: the operation works again.
void setFault(Fault fault, bool on, unsigned skipCalls = 0);

// Names for the faults, for control from JavaScript: "notificationPortCreate", "serviceMatching",
// "firstMatchRegistration", "terminateRegistration", "runLoopSource", "stringDirectPointer",
// "stringConversion", "stringMaximumSize", "registryEntryId".
std::optional<Fault> faultByName(std::string_view name);

// Objects handed out and not released (0 when nothing is left), see registry::objectCounts().
size_t outstandingObjects();

// Drops every entry (without notifications), switches every fault off and sets the count of
// invalid releases to 0. Objects still held by someone stay counted as outstanding.
void reset();

}  // namespace qv::memory_registry
