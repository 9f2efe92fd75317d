// The session gate over sd-login, which reads logind's state files under /run/systemd.
#include "session_gate.h"

#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>

namespace qv::platform {
namespace {

constexpr const char* kSeatName = "seat0";
constexpr const char* kSeatDirectory = "/run/systemd/seats/";

// logind runs when systemd is the init system (sd_booted) and logind keeps its seat directory:
// /run/systemd may also hold state that no running logind keeps up to date, as in containers.
bool logindRuns() {
  return sd_booted() > 0 && access(kSeatDirectory, F_OK) == 0;
}

// A seat without an active session, or one whose user cannot be read, belongs to nobody here.
bool ownSessionIsActive() {
  uid_t activeUser = 0;
  return sd_seat_get_active(kSeatName, nullptr, &activeUser) >= 0 && activeUser == getuid();
}

}  // namespace

bool openSessionGate(SessionGate& gate) {
  gate = SessionGate{};
  if (!logindRuns()) return true;
  // logind rewrites the seat's file whenever another session becomes its active one.
  if (sd_login_monitor_new("seat", &gate.monitor) < 0) {
    gate.monitor = nullptr;
    gate.ownSessionActive = false;
    return false;
  }
  gate.ownSessionActive = ownSessionIsActive();
  return true;
}

void closeSessionGate(SessionGate& gate) {
  if (gate.monitor != nullptr) sd_login_monitor_unref(gate.monitor);
  gate.monitor = nullptr;
}

int sessionGateFd(const SessionGate& gate) {
  return gate.monitor != nullptr ? sd_login_monitor_get_fd(gate.monitor) : -1;
}

bool refreshSessionGate(SessionGate& gate) {
  if (gate.monitor == nullptr) return false;
  sd_login_monitor_flush(gate.monitor);
  const bool wasOpen = gate.ownSessionActive;
  gate.ownSessionActive = ownSessionIsActive();
  return gate.ownSessionActive != wasOpen;
}

}  // namespace qv::platform
