// Whether a login session is locked, as logind publishes it in the session's LockedHint (desktop
// lockers and `loginctl lock-session` set it). logind keeps the hint on the system bus only, not
// in its records under /run, so it is followed there, through sd-bus.
#pragma once

#include <string>

struct sd_bus;
struct sd_bus_slot;

namespace qv::platform {

struct SessionLock {
  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;  // the followed session's property changes
  std::string session;           // the session followed; empty for none
  std::string object;            // its object on the bus
  bool changed = false;          // the session's properties changed since they were read
  bool locked = false;
};

// Connects to the system bus. False when it cannot: where logind runs, so does its bus.
bool openSessionLock(SessionLock& lock);
void closeSessionLock(SessionLock& lock);

// The bus connection's fd, to wait on; -1 when not connected.
int sessionLockFd(const SessionLock& lock);

// Follows `session` from now on (none when empty: then nothing counts as locked). A session that
// logind cannot tell about counts as locked: nothing shows that it is not.
void followSessionLock(SessionLock& lock, const std::string& session);

// Handles what the bus sent and reads the hint again when it may have changed. A connection that
// breaks leaves the session locked: without the bus, nothing shows the lock ending.
void refreshSessionLock(SessionLock& lock);

}  // namespace qv::platform
