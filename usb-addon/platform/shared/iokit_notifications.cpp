// Notification ports, matching, registrations, iterators and the release of io_object_t handles.
#include <cstring>

#include "cf_values.h"
#include "registry_state.h"
#include "run_loop.h"
#include "test_hooks.h"

namespace {

using qv::registry::Fault;
using qv::registry::faultInjected;
using qv::registry::detail::Notification;
using qv::registry::detail::State;
using qv::registry::detail::state;

bool isLivePort(const State& s, IONotificationPortRef port) {
  for (IONotificationPortRef p : s.ports) {
    if (p == port) return true;
  }
  return false;
}

// Runs on the thread of the loop that holds the port's source: lets the backend bring in its
// changes, then calls back the notifications that have become due, one at a time, in order.
void deliverNotifications(IONotificationPortRef port) {
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    port->backendSignalled = false;
  }
  qv::registry::backend().pump(port);
  for (;;) {
    std::shared_ptr<Notification> n;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (port->due.empty()) {
        // A backend that signalled meanwhile (another thread of its own has something for the
        // next pump) keeps its signal.
        if (port->backendSignalled) return;
        // Every notification is queued together with its signal under this lock, so the signals
        // given so far (by the backend's changes just now, or by a callback) are all answered:
        // the source need not fire again only to find nothing due.
        qv::runloop::withdrawSignal(port->source);
        return;
      }
      n = std::move(port->due.front());
      port->due.pop_front();
      if (!n->signalled) continue;
      n->signalled = false;
      if (n->cancelled) continue;
    }
    n->callback(n->refCon, n->handle);
  }
}

}  // namespace

void qv::registry::signalPort(IONotificationPortRef port) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLivePort(s, port)) return;
  port->backendSignalled = true;
  qv::runloop::signalSource(port->source);
}

extern "C" {

const mach_port_t kIOMainPortDefault = 0;

IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort) {
  if (mainPort != kIOMainPortDefault || faultInjected(Fault::NotificationPortCreate))
    return nullptr;
  auto* port = new IONotificationPort;
  if (!qv::registry::backend().portCreated(port)) {
    delete port;
    return nullptr;
  }
  const int fd = qv::registry::backend().portFd(port);
  port->source = qv::runloop::createSource(fd, [port] { deliverNotifications(port); });
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ports.push_back(port);
  return port;
}

void IONotificationPortDestroy(IONotificationPortRef notify) {
  if (notify == nullptr) return;
  State& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!isLivePort(s, notify)) {
      qv::registry::countInvalidRelease();
      return;
    }
  }
  qv::registry::backend().portDestroyed(notify);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ports.erase(std::find(s.ports.begin(), s.ports.end(), notify));
    // The iterators stay valid handles until released; they only stop calling back.
    for (const auto& n : notify->notifications) n->port = nullptr;
    qv::registry::armedChanged();
  }
  qv::runloop::destroySource(notify->source);
  delete notify;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
  if (notify == nullptr || faultInjected(Fault::RunLoopSource)) return nullptr;
  return notify->source;
}

CFMutableDictionaryRef IOServiceMatching(const char* name) {
  if (name == nullptr || faultInjected(Fault::ServiceMatching)) return nullptr;
  return qv::cf::createMatchingDictionary(name);
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort,
                                               const io_name_t notificationType,
                                               CFDictionaryRef matching,
                                               IOServiceMatchingCallback callback, void* refCon,
                                               io_iterator_t* notification) {
  // The dictionary is consumed whatever happens; read what it matches first.
  std::string className;
  const bool isDictionary = matching != nullptr && qv::cf::isValid(matching) &&
                            CFGetTypeID(matching) == qv::cf::kDictionaryTypeId;
  if (isDictionary) className = static_cast<const __CFDictionary*>(matching)->providerClass;
  if (matching != nullptr) CFRelease(matching);

  const bool firstMatch =
      notificationType != nullptr && std::strcmp(notificationType, kIOFirstMatchNotification) == 0;
  const bool terminate =
      notificationType != nullptr && std::strcmp(notificationType, kIOTerminatedNotification) == 0;
  if (notifyPort == nullptr || !isDictionary || (!firstMatch && !terminate) ||
      callback == nullptr || notification == nullptr) {
    return kIOReturnBadArgument;
  }
  if (faultInjected(firstMatch ? Fault::FirstMatchRegistration : Fault::TerminateRegistration)) {
    return kIOReturnNoResources;
  }

  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!isLivePort(s, notifyPort)) return kIOReturnBadArgument;
  auto n = std::make_shared<Notification>();
  n->firstMatch = firstMatch;
  n->className = className;
  n->callback = callback;
  n->refCon = refCon;
  n->port = notifyPort;
  if (firstMatch) {
    for (const auto& [id, entry] : s.entries) {
      if (entry->className == className) n->pending.push_back(entry);
    }
  }
  n->handle = qv::registry::detail::newHandle(s, {nullptr, n});
  notifyPort->notifications.push_back(n);
  *notification = n->handle;
  return kIOReturnSuccess;
}

io_object_t IOIteratorNext(io_iterator_t iterator) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.handles.find(iterator);
  if (found == s.handles.end() || !found->second.iterator) return 0;
  Notification& n = *found->second.iterator;
  if (n.pending.empty()) {
    // Drained: the next change calls back again.
    if (!n.armed && n.port != nullptr) {
      n.armed = true;
      qv::registry::armedChanged();
    }
    return 0;
  }
  std::shared_ptr<qv::registry::detail::Entry> entry = std::move(n.pending.front());
  n.pending.pop_front();
  return qv::registry::detail::newHandle(s, {std::move(entry), nullptr});
}

kern_return_t IOObjectRelease(io_object_t object) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.handles.find(object);
  if (found == s.handles.end()) {
    qv::registry::countInvalidRelease();
    return kIOReturnBadArgument;
  }
  if (found->second.iterator) {
    Notification& n = *found->second.iterator;
    n.cancelled = true;
    if (n.armed) qv::registry::armedChanged();
  }
  s.handles.erase(found);
  return kIOReturnSuccess;
}

}  // extern "C"
