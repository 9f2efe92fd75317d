// Whether the input the tap hears may be counted now, so that nothing of another user is ever
// observed. Which session decides follows where the input comes from:
// - the devices of the user's seat (userSeat): its active session must belong to this process's
//   user;
// - an X server: the session the program runs in (else the user's graphical session). On a seat,
//   that seat's active session must be the user's; without a seat (a remote desktop, VNC,
//   `ssh -X`), that session must live (logind calls such a session active until it closes). A
//   program in no session of its user follows seat0 as the devices do.
// While that session is locked (logind's LockedHint: on a seat, the hint of its active session),
// nothing counts either: the keys typed at a lock screen are the user's password.
// Where logind does not run there are no sessions to tell apart and the gate stays open; where
// it runs but libsystemd.so.0 is missing, the gate cannot open.
//
// Any input path can use it: wait on its fd, refresh it when the fd is readable, and count input
// only while it is open.
#pragma once

#include <string>

#include "session_lock.h"

struct sd_login_monitor;

namespace qv::platform {

enum class GateSource { seatDevices, displayServer };

struct SessionGate {
  sd_login_monitor* monitor = nullptr;  // follows logind's records; null where logind does not run
  std::string seat;                     // the seat whose active session must be the user's, or
  std::string session;                  // the seatless session that must live
  bool ownSessionActive = true;
  SessionLock lock;  // the lock of the deciding session, followed on the system bus
};

// False where logind runs but libsystemd.so.0 cannot be loaded to read its records: the gate
// cannot open then (no input may count), whichever path would hear the input. Where logind does not
// run, nothing of libsystemd is needed.
bool sessionsFollowable();

// The seat whose input devices are the user's: the seat of the session the program runs in (else
// of the user's graphical session); empty for a session without a seat (a remote desktop), which
// has no devices of its own; seat0 where logind does not run or the program is in no session of
// its user.
std::string userSeat();

// Chooses the session that decides for input from `source`, reads it and starts following its
// changes and its lock. False when logind runs but its records or its bus cannot be followed; the
// gate is then closed and stays closed.
bool openSessionGate(SessionGate& gate, GateSource source);
void closeSessionGate(SessionGate& gate);

// The fd that becomes readable when logind's records change, and the one of the bus that tells
// of locks; -1 where logind does not run.
int sessionGateFd(const SessionGate& gate);
int sessionGateBusFd(const SessionGate& gate);

// Reads the deciding session and its lock again, after either fd became readable; true when the
// gate opened or closed.
bool refreshSessionGate(SessionGate& gate);

inline bool sessionGateOpen(const SessionGate& gate) {
  return gate.ownSessionActive && !gate.lock.locked;
}

}  // namespace qv::platform
