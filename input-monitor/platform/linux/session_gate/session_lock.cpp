// LockedHint over sd-bus: the program's only use of the bus.
#include "session_lock.h"

#include "systemd_library.h"

namespace qv::platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// The session's object, as logind names it (logind escapes ids that are not plain names).
std::string sessionObject(sd_bus* bus, const std::string& session) {
  sd_bus_message* reply = nullptr;
  const char* path = nullptr;
  std::string object;
  if (systemdCalls().sd_bus_call_method(bus, kLogind, "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "GetSession", nullptr,
                                        &reply, "s", session.c_str()) >= 0 &&
      systemdCalls().sd_bus_message_read(reply, "o", &path) >= 0) {
    object = path;
  }
  systemdCalls().sd_bus_message_unref(reply);
  return object;
}

int noteChange(sd_bus_message* /*message*/, void* userData, sd_bus_error* /*error*/) {
  static_cast<SessionLock*>(userData)->changed = true;
  return 0;
}

// Reads the hint; a session whose hint cannot be read counts as locked. Changes that came in while
// waiting for the answer came before it, so the answer already holds them.
void readLockedHint(SessionLock& lock) {
  int locked = 1;
  if (systemdCalls().sd_bus_get_property_trivial(lock.bus, kLogind, lock.object.c_str(),
                                                 kSessionInterface, "LockedHint", nullptr, 'b',
                                                 &locked) < 0) {
    locked = 1;
  }
  lock.locked = locked != 0;
  while (systemdCalls().sd_bus_process(lock.bus, nullptr) > 0) {
  }
  lock.changed = false;
}

std::string changesRule(const std::string& object) {
  return std::string("type='signal',sender='") + kLogind + "',path='" + object +
         "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
         kSessionInterface + "'";
}

}  // namespace

bool openSessionLock(SessionLock& lock) {
  lock = SessionLock{};
  if (systemdCalls().sd_bus_open_system(&lock.bus) < 0) {
    lock.bus = nullptr;
    return false;
  }
  return true;
}

void closeSessionLock(SessionLock& lock) {
  // Without a connection libsystemd may not even be loaded: nothing to close then.
  if (lock.bus != nullptr) {
    systemdCalls().sd_bus_slot_unref(lock.match);
    systemdCalls().sd_bus_flush_close_unref(lock.bus);
  }
  lock = SessionLock{};
}

int sessionLockFd(const SessionLock& lock) {
  return lock.bus != nullptr ? systemdCalls().sd_bus_get_fd(lock.bus) : -1;
}

void followSessionLock(SessionLock& lock, const std::string& session) {
  if (lock.bus == nullptr) return;
  if (session == lock.session && (lock.match != nullptr || session.empty())) {
    refreshSessionLock(lock);
    return;
  }
  lock.match = systemdCalls().sd_bus_slot_unref(lock.match);
  lock.session = session;
  lock.object.clear();
  lock.changed = false;
  lock.locked = false;
  if (session.empty()) return;
  lock.object = sessionObject(lock.bus, session);
  // Following first, reading second: a change in between is not missed.
  if (lock.object.empty() ||
      systemdCalls().sd_bus_add_match(lock.bus, &lock.match, changesRule(lock.object).c_str(),
                                      noteChange, &lock) < 0) {
    lock.match = nullptr;
    lock.locked = true;
    return;
  }
  readLockedHint(lock);
}

void refreshSessionLock(SessionLock& lock) {
  if (lock.bus == nullptr) return;
  int processed = 0;
  while ((processed = systemdCalls().sd_bus_process(lock.bus, nullptr)) > 0) {
  }
  if (processed < 0) {
    // A broken connection stays readable: waiting on it again would spin.
    closeSessionLock(lock);
    lock.locked = true;
    return;
  }
  if (!lock.changed || lock.match == nullptr) return;
  lock.changed = false;
  readLockedHint(lock);
}

}  // namespace qv::platform
