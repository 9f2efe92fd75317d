// The session gate over sd-login, which reads logind's state files under /run/systemd.
#include "session_gate.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "systemd_library.h"

namespace qv::platform {
namespace {

constexpr const char* kDeviceSeat = "seat0";
constexpr const char* kSeatDirectory = "/run/systemd/seats/";
// What sd_booted() looks for, as its manual documents: asked without libsystemd, so that a
// system without logind needs no libsystemd.
constexpr const char* kSystemdRunDirectory = "/run/systemd/system/";

// logind runs when systemd is the init system and logind keeps its seat directory: /run/systemd
// may also hold state that no running logind keeps up to date, as in containers.
bool logindRuns() {
  return access(kSystemdRunDirectory, F_OK) == 0 && access(kSeatDirectory, F_OK) == 0;
}

// Takes a string sd-login allocated.
std::string adopt(char* text) {
  std::string copy = text != nullptr ? text : "";
  std::free(text);
  return copy;
}

bool belongsToUser(const std::string& session) {
  uid_t owner = 0;
  return systemdCalls().sd_session_get_uid(session.c_str(), &owner) >= 0 && owner == getuid();
}

// The session the program runs in, if it is the user's; else the user's graphical session, as
// logind names it for the user's services (a host started by the desktop may run in one).
std::string ownSession() {
  char* found = nullptr;
  if (systemdCalls().sd_pid_get_session(0, &found) >= 0) {
    std::string session = adopt(found);
    if (belongsToUser(session)) return session;
  } else {
    std::free(found);
  }
  found = nullptr;
  if (systemdCalls().sd_uid_get_display(getuid(), &found) >= 0) return adopt(found);
  std::free(found);
  return "";
}

// The seat of a session; empty for a session without one.
std::string seatOf(const std::string& session) {
  char* seat = nullptr;
  if (systemdCalls().sd_session_get_seat(session.c_str(), &seat) < 0) {
    std::free(seat);
    return "";
  }
  return adopt(seat);
}

// Points the gate at what decides for an X server: the own session's seat, or the own session
// itself where it has no seat; seat0 where the program is in no session of its user.
void chooseForDisplayServer(SessionGate& gate) {
  const std::string session = ownSession();
  if (session.empty()) {
    gate.seat = kDeviceSeat;
    return;
  }
  gate.seat = seatOf(session);
  if (gate.seat.empty()) gate.session = session;
}

// A seat without an active session, or one whose user cannot be read, belongs to nobody here; a
// seatless session counts while logind calls it active (it is "closing" once its user left).
bool ownSessionIsActive(const SessionGate& gate) {
  if (!gate.session.empty()) {
    char* state = nullptr;
    const bool active = systemdCalls().sd_session_get_state(gate.session.c_str(), &state) >= 0 &&
                        state != nullptr && std::strcmp(state, "active") == 0;
    std::free(state);
    return active;
  }
  uid_t activeUser = 0;
  return systemdCalls().sd_seat_get_active(gate.seat.c_str(), nullptr, &activeUser) >= 0 &&
         activeUser == getuid();
}

// The session whose lock holds words back: the seatless session itself, or the seat's active
// session while it is the user's (while it is not, the gate is closed anyway).
std::string lockingSession(const SessionGate& gate) {
  if (!gate.session.empty()) return gate.session;
  char* active = nullptr;
  uid_t activeUser = 0;
  if (systemdCalls().sd_seat_get_active(gate.seat.c_str(), &active, &activeUser) < 0 ||
      activeUser != getuid()) {
    std::free(active);
    return "";
  }
  return adopt(active);
}

}  // namespace

bool sessionsFollowable() {
  return !logindRuns() || loadSystemd();
}

std::string userSeat() {
  if (!logindRuns() || !loadSystemd()) return kDeviceSeat;
  const std::string session = ownSession();
  return session.empty() ? kDeviceSeat : seatOf(session);
}

bool openSessionGate(SessionGate& gate, GateSource source) {
  gate = SessionGate{};
  if (!logindRuns()) return true;
  // Where logind runs, input counts only as its records say: without libsystemd to read them,
  // nothing may count.
  if (!loadSystemd()) {
    gate.ownSessionActive = false;
    return false;
  }
  if (source == GateSource::displayServer) {
    chooseForDisplayServer(gate);
  } else {
    gate.seat = userSeat();
  }
  // logind rewrites a seat's file whenever another session becomes its active one, and a
  // session's file when its state changes.
  const char* category = gate.session.empty() ? "seat" : "session";
  if (systemdCalls().sd_login_monitor_new(category, &gate.monitor) < 0 ||
      !openSessionLock(gate.lock)) {
    closeSessionGate(gate);
    gate.ownSessionActive = false;
    return false;
  }
  gate.ownSessionActive = ownSessionIsActive(gate);
  followSessionLock(gate.lock, lockingSession(gate));
  return true;
}

void closeSessionGate(SessionGate& gate) {
  if (gate.monitor != nullptr) systemdCalls().sd_login_monitor_unref(gate.monitor);
  gate.monitor = nullptr;
  closeSessionLock(gate.lock);
}

int sessionGateFd(const SessionGate& gate) {
  return gate.monitor != nullptr ? systemdCalls().sd_login_monitor_get_fd(gate.monitor) : -1;
}

int sessionGateBusFd(const SessionGate& gate) {
  return sessionLockFd(gate.lock);
}

bool refreshSessionGate(SessionGate& gate) {
  if (gate.monitor == nullptr) return false;
  const bool wasOpen = sessionGateOpen(gate);
  systemdCalls().sd_login_monitor_flush(gate.monitor);
  gate.ownSessionActive = ownSessionIsActive(gate);
  // Another session may have become the seat's active one: its lock is the one to follow.
  followSessionLock(gate.lock, lockingSession(gate));
  return sessionGateOpen(gate) != wasOpen;
}

}  // namespace qv::platform
