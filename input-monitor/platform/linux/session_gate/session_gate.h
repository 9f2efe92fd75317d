// Whether the input of the seat may be counted now: only while the seat's active login session
// belongs to this process's user, so that after a switch to another user's session nothing of
// theirs is observed. Where logind does not run there are no sessions to tell apart and the gate
// stays open.
//
// Any input path can use it: wait on its fd, refresh it when the fd is readable, and count input
// only while it is open.
#pragma once

struct sd_login_monitor;

namespace qv::platform {

struct SessionGate {
  sd_login_monitor* monitor = nullptr;  // follows logind's seats; null where logind does not run
  bool ownSessionActive = true;
};

// Reads the seat's active session and starts following its changes. False when logind runs but
// its seats cannot be followed; the gate is then closed and stays closed.
bool openSessionGate(SessionGate& gate);
void closeSessionGate(SessionGate& gate);

// The fd that becomes readable when the seat's sessions change; -1 where logind does not run.
int sessionGateFd(const SessionGate& gate);

// Reads the seat's active session again, after the fd became readable; true when the gate opened
// or closed.
bool refreshSessionGate(SessionGate& gate);

inline bool sessionGateOpen(const SessionGate& gate) {
  return gate.ownSessionActive;
}

}  // namespace qv::platform
