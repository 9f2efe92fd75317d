// libsystemd.so.0, looked up once.
#include "systemd_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

SystemdCalls calls;

bool bindSystemd() {
  LibraryBinding library("libsystemd.so.0");
  library.required("sd_pid_get_session", calls.sd_pid_get_session);
  library.required("sd_uid_get_display", calls.sd_uid_get_display);
  library.required("sd_session_get_uid", calls.sd_session_get_uid);
  library.required("sd_session_get_seat", calls.sd_session_get_seat);
  library.required("sd_session_get_state", calls.sd_session_get_state);
  library.required("sd_seat_get_active", calls.sd_seat_get_active);
  library.required("sd_login_monitor_new", calls.sd_login_monitor_new);
  library.required("sd_login_monitor_unref", calls.sd_login_monitor_unref);
  library.required("sd_login_monitor_get_fd", calls.sd_login_monitor_get_fd);
  library.required("sd_login_monitor_flush", calls.sd_login_monitor_flush);
  library.required("sd_bus_open_system", calls.sd_bus_open_system);
  library.required("sd_bus_flush_close_unref", calls.sd_bus_flush_close_unref);
  library.required("sd_bus_get_fd", calls.sd_bus_get_fd);
  library.required("sd_bus_process", calls.sd_bus_process);
  library.required("sd_bus_call_method", calls.sd_bus_call_method);
  library.required("sd_bus_message_read", calls.sd_bus_message_read);
  library.required("sd_bus_message_unref", calls.sd_bus_message_unref);
  library.required("sd_bus_get_property_trivial", calls.sd_bus_get_property_trivial);
  library.required("sd_bus_add_match", calls.sd_bus_add_match);
  library.required("sd_bus_slot_unref", calls.sd_bus_slot_unref);
  return library.complete();
}

}  // namespace

bool loadSystemd() {
  static const bool loaded = bindSystemd();
  return loaded;
}

const SystemdCalls& systemdCalls() {
  return calls;
}

}  // namespace qv::platform
