// Inside the registry model: entries, notifications, the io_object_t handle table and the ports,
// all under one mutex. Shared by the model's files; nothing outside the platform sees it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry_model.h"

namespace qv::registry::detail {

struct Entry {
  uint64_t id = 0;
  uint64_t parentId = 0;
  std::string className;
  PropertyMap properties;
  bool terminated = false;  // then: no ancestors, properties = what was left at termination
};

// A registered notification; its iterator handle gives out the services queued in `pending`.
struct Notification {
  bool firstMatch = true;  // false: terminate
  std::string className;
  IOServiceMatchingCallback callback = nullptr;
  void* refCon = nullptr;
  io_iterator_t handle = 0;
  IONotificationPortRef port = nullptr;  // none once the port is destroyed
  std::deque<std::shared_ptr<Entry>> pending;
  bool armed = false;      // drained since the last callback: the next change calls back
  bool signalled = false;  // queued in the port's `due`: a callback when its source fires
  bool cancelled = false;  // iterator released: no more callbacks
};

// What an io_object_t handle stands for: a service or a notification's iterator.
struct IoObject {
  std::shared_ptr<Entry> service;
  std::shared_ptr<Notification> iterator;
};

struct State {
  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<Entry>> entries;  // live entries
  std::unordered_map<io_object_t, IoObject> handles;
  io_object_t lastHandle = 0;
  std::vector<IONotificationPortRef> ports;
};

// Never destroyed, so that late releases at process exit still find it.
State& state();

// Hands out a new handle for `object`; the caller holds the state's lock.
io_object_t newHandle(State& s, IoObject object);

// Queues `entry` on every live notification of the given kind that matches its class, and
// signals the ports whose notifications were armed. The caller holds the state's lock.
void queueOnNotifications(State& s, const std::shared_ptr<Entry>& entry, bool firstMatch);

}  // namespace qv::registry::detail

// The port: its run-loop source, its notifications, and those with a callback due, in the order
// in which they became due (as messages queue on a port).
struct IONotificationPort {
  CFRunLoopSourceRef source = nullptr;
  // A backend signalled the port (signalPort) since its last pump began: that signal asks for
  // another pump, not for a notification, so it must outlive the delivery. Under the state's lock.
  bool backendSignalled = false;
  std::vector<std::shared_ptr<qv::registry::detail::Notification>> notifications;
  std::deque<std::shared_ptr<qv::registry::detail::Notification>> due;
};
