// libsystemd.so.0, looked up once.
#include "systemd_library.h"

#include "library_loader.h"

namespace qv::platform {
namespace {

SystemdCalls calls;

bool bindSystemd() {
  LibraryBinding library("libsystemd.so.0");
  QV_BIND(library, required, calls, sd_pid_get_session);
  QV_BIND(library, required, calls, sd_uid_get_display);
  QV_BIND(library, required, calls, sd_session_get_uid);
  QV_BIND(library, required, calls, sd_session_get_seat);
  QV_BIND(library, required, calls, sd_session_get_state);
  QV_BIND(library, required, calls, sd_seat_get_active);
  QV_BIND(library, required, calls, sd_login_monitor_new);
  QV_BIND(library, required, calls, sd_login_monitor_unref);
  QV_BIND(library, required, calls, sd_login_monitor_get_fd);
  QV_BIND(library, required, calls, sd_login_monitor_flush);
  QV_BIND(library, required, calls, sd_bus_open_system);
  QV_BIND(library, required, calls, sd_bus_flush_close_unref);
  QV_BIND(library, required, calls, sd_bus_get_fd);
  QV_BIND(library, required, calls, sd_bus_process);
  QV_BIND(library, required, calls, sd_bus_call_method);
  QV_BIND(library, required, calls, sd_bus_message_read);
  QV_BIND(library, required, calls, sd_bus_message_unref);
  QV_BIND(library, required, calls, sd_bus_get_property_trivial);
  QV_BIND(library, required, calls, sd_bus_add_match);
  QV_BIND(library, required, calls, sd_bus_slot_unref);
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
