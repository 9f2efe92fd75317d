#include "registry_model.h"

#include "registry_state.h"
#include "run_loop.h"

namespace qv::registry {
namespace detail {

State& state() {
  static State* const instance = new State;
  return *instance;
}

io_object_t newHandle(State& s, IoObject object) {
  do {
    ++s.lastHandle;
  } while (s.lastHandle == 0 || s.handles.count(s.lastHandle) != 0);
  s.handles.emplace(s.lastHandle, std::move(object));
  return s.lastHandle;
}

void queueOnNotifications(State& s, const std::shared_ptr<Entry>& entry, bool firstMatch) {
  for (IONotificationPortRef port : s.ports) {
    bool signal = false;
    for (const auto& n : port->notifications) {
      if (n->cancelled || n->firstMatch != firstMatch || n->className != entry->className) continue;
      n->pending.push_back(entry);
      if (n->armed) {
        n->armed = false;
        n->signalled = true;
        port->due.push_back(n);
        signal = true;
      }
    }
    if (signal) runloop::signalSource(port->source);
  }
}

}  // namespace detail

using detail::State;
using detail::state;

bool addEntry(EntryDescription description) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.entries.count(description.id) != 0) return false;
  auto entry = std::make_shared<detail::Entry>();
  entry->id = description.id;
  entry->parentId = description.parentId;
  entry->className = std::move(description.className);
  entry->properties = std::move(description.properties);
  s.entries.emplace(entry->id, entry);
  detail::queueOnNotifications(s, entry, true);
  return true;
}

bool terminateEntry(uint64_t id, PropertyMap remaining) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.entries.find(id);
  if (found == s.entries.end()) return false;
  std::shared_ptr<detail::Entry> entry = found->second;
  s.entries.erase(found);
  entry->terminated = true;
  entry->properties = std::move(remaining);
  detail::queueOnNotifications(s, entry, false);
  return true;
}

bool reannounceEntry(uint64_t id, PropertyMap properties) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.entries.find(id);
  if (found == s.entries.end()) return false;
  found->second->properties = std::move(properties);
  detail::queueOnNotifications(s, found->second, true);
  return true;
}

bool setProperty(uint64_t id, const std::string& key, PropertyValue value) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.entries.find(id);
  if (found == s.entries.end()) return false;
  found->second->properties[key] = std::move(value);
  return true;
}

bool removeProperty(uint64_t id, const std::string& key) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.entries.find(id);
  if (found == s.entries.end()) return false;
  found->second->properties.erase(key);
  return true;
}

bool hasEntry(uint64_t id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.entries.count(id) != 0;
}

std::vector<uint64_t> entryIds() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<uint64_t> ids;
  for (const auto& [id, entry] : s.entries) ids.push_back(id);
  return ids;
}

void clearEntries() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.entries.clear();
}

}  // namespace qv::registry
