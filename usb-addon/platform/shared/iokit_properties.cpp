// Registry entry IDs and property lookups, on the entry and through its ancestors.
#include <cstring>

#include "cf_string.h"
#include "cf_values.h"
#include "registry_state.h"
#include "test_hooks.h"

namespace {

using qv::registry::detail::Entry;
using qv::registry::detail::State;
using qv::registry::detail::state;

// The entry behind a service handle; the caller holds the state's lock.
const Entry* serviceEntry(const State& s, io_registry_entry_t handle) {
  auto found = s.handles.find(handle);
  if (found == s.handles.end() || !found->second.service) return nullptr;
  return found->second.service.get();
}

// A live entry's parent, or nullptr; the caller holds the state's lock.
const Entry* parentOf(const State& s, const Entry& entry) {
  if (entry.terminated || entry.parentId == 0) return nullptr;
  auto found = s.entries.find(entry.parentId);
  return found == s.entries.end() ? nullptr : found->second.get();
}

CFTypeRef copyValue(const Entry& entry, const std::string& key) {
  auto found = entry.properties.find(key);
  return found == entry.properties.end() ? nullptr : qv::cf::createPropertyValue(found->second);
}

}  // namespace

extern "C" {

kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID) {
  if (qv::registry::faultInjected(qv::registry::Fault::RegistryEntryId)) return kIOReturnError;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Entry* e = serviceEntry(s, entry);
  if (e == nullptr || entryID == nullptr) return kIOReturnBadArgument;
  *entryID = e->id;
  return kIOReturnSuccess;
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key,
                                          CFAllocatorRef, IOOptionBits) {
  const std::string* keyBytes = qv::cf::stringBytes(key);
  if (keyBytes == nullptr) return nullptr;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Entry* e = serviceEntry(s, entry);
  return e == nullptr ? nullptr : copyValue(*e, *keyBytes);
}

// Looks at the entry first, then (with kIORegistryIterateParents) at its parent and, with
// kIORegistryIterateRecursively as well, at every further ancestor; the first value found wins,
// whatever it holds. There is one plane, the service plane; searching children is not supported.
CFTypeRef IORegistryEntrySearchCFProperty(io_registry_entry_t entry, const io_name_t plane,
                                          CFStringRef key, CFAllocatorRef, IOOptionBits options) {
  const std::string* keyBytes = qv::cf::stringBytes(key);
  if (keyBytes == nullptr || plane == nullptr || std::strcmp(plane, kIOServicePlane) != 0) {
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Entry* e = serviceEntry(s, entry);
  size_t levelsLeft = (options & kIORegistryIterateParents) == 0       ? 0
                      : (options & kIORegistryIterateRecursively) == 0 ? 1
                                                                       : s.entries.size();
  while (e != nullptr) {
    if (CFTypeRef value = copyValue(*e, *keyBytes)) return value;
    if (levelsLeft == 0) break;  // also ends a loop of parent links
    --levelsLeft;
    e = parentOf(s, *e);
  }
  return nullptr;
}

}  // extern "C"
