// The functions of libsystemd.so.0 that the session gate calls: logind's records through
// sd-login, and a session's lock through sd-bus. Needed only where logind runs.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

namespace qv::platform {

struct SystemdCalls {
  decltype(&::sd_pid_get_session) sd_pid_get_session = nullptr;
  decltype(&::sd_uid_get_display) sd_uid_get_display = nullptr;
  decltype(&::sd_session_get_uid) sd_session_get_uid = nullptr;
  decltype(&::sd_session_get_seat) sd_session_get_seat = nullptr;
  decltype(&::sd_session_get_state) sd_session_get_state = nullptr;
  decltype(&::sd_seat_get_active) sd_seat_get_active = nullptr;
  decltype(&::sd_login_monitor_new) sd_login_monitor_new = nullptr;
  decltype(&::sd_login_monitor_unref) sd_login_monitor_unref = nullptr;
  decltype(&::sd_login_monitor_get_fd) sd_login_monitor_get_fd = nullptr;
  decltype(&::sd_login_monitor_flush) sd_login_monitor_flush = nullptr;
  decltype(&::sd_bus_open_system) sd_bus_open_system = nullptr;
  decltype(&::sd_bus_flush_close_unref) sd_bus_flush_close_unref = nullptr;
  decltype(&::sd_bus_get_fd) sd_bus_get_fd = nullptr;
  decltype(&::sd_bus_process) sd_bus_process = nullptr;
  decltype(&::sd_bus_call_method) sd_bus_call_method = nullptr;
  decltype(&::sd_bus_message_read) sd_bus_message_read = nullptr;
  decltype(&::sd_bus_message_unref) sd_bus_message_unref = nullptr;
  decltype(&::sd_bus_get_property_trivial) sd_bus_get_property_trivial = nullptr;
  decltype(&::sd_bus_add_match) sd_bus_add_match = nullptr;
  decltype(&::sd_bus_slot_unref) sd_bus_slot_unref = nullptr;
};

// Loads libsystemd.so.0 and its functions the first time it is asked; false, then and ever
// after, when the library or one of the functions is missing (noted for the message of a refused
// tap).
bool loadSystemd();

// The functions, for code that runs only after loadSystemd() said true.
const SystemdCalls& systemdCalls();

}  // namespace qv::platform
