// The registry backend over libudev: each notification port binds a monitor for USB devices (to
// udev's events, or to the kernel's where no udev daemon runs), lists the devices present into
// the registry, and on the monitor thread turns the monitor's "add" and "remove" events into
// added and terminated entries.
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "registry_model.h"
#include "udev_enumeration.h"
#include "udev_event_source.h"
#include "udev_handles.h"
#include "udev_mirror.h"
#include "udev_properties.h"

namespace qv::udev_registry {
namespace {

// Asked of the kernel for the monitor socket, so that a burst of hundreds of events (a hub with
// many devices, a dock) waits in the socket instead of being dropped. Without privileges the
// kernel grants at most its configured maximum; a lost event is then made good by relisting.
constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;

struct PortSession {
  UdevPtr context;
  MonitorPtr monitor;
};

// The monitor is bound before the devices are listed, so a device that appears in between is
// both listed and announced (the mirror ignores the second sighting) and none is missed.
MonitorPtr bindMonitor(udev* context, EventSource source) {
  MonitorPtr monitor(udev_monitor_new_from_netlink(context, netlinkName(source)));
  if (!monitor ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device") < 0) {
    return nullptr;
  }
  udev_monitor_set_receive_buffer_size(monitor.get(), kReceiveBufferBytes);
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return nullptr;
  return monitor;
}

class UdevBackend final : public registry::Backend {
 public:
  bool portCreated(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    UdevPtr context(udev_new());
    if (!context) return false;
    EventSource source = currentEventSource(context.get());
    MonitorPtr monitor = bindMonitor(context.get(), source);
    if (!monitor) return false;
    auto present = listUsbDevices(context.get());
    if (!present) return false;
    // The mirror is empty when no other port watches: the first port decides how it names.
    if (sessions_.empty()) mirror_.setDatabaseNames(DatabaseNames(context.get(), source));
    for (const DevicePtr& device : *present) mirror_.deviceListed(device.get());
    sessions_[port] = PortSession{std::move(context), std::move(monitor)};
    return true;
  }

  void portDestroyed(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(port);
    // With no port left nobody watches the devices, so the entries would go stale.
    if (sessions_.empty()) mirror_.clear();
  }

  int portFd(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto session = sessions_.find(port);
    return session == sessions_.end() ? -1 : udev_monitor_get_fd(session->second.monitor.get());
  }

  void pump(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto session = sessions_.find(port);
    if (session == sessions_.end()) return;
    for (;;) {
      errno = 0;
      DevicePtr device(udev_monitor_receive_device(session->second.monitor.get()));
      if (!device) {
        if (errno != ENOBUFS) return;  // drained (EAGAIN) or nothing more to read
        relist(session->second);       // the kernel dropped events: compare with what is there
        continue;
      }
      handleEvent(device.get());
    }
  }

 private:
  void handleEvent(udev_device* device) {
    if (!isUsbDevice(device)) return;
    const char* action = udev_device_get_action(device);
    if (action == nullptr) return;
    std::string kind = action;
    if (kind == "add") {
      mirror_.deviceAnnounced(device);
    } else if (kind == "remove") {
      mirror_.deviceRemoved(udev_device_get_syspath(device));
    }
  }

  void relist(PortSession& session) {
    auto present = listUsbDevices(session.context.get());
    if (present) mirror_.resync(*present);
  }

  std::mutex mutex_;
  std::map<IONotificationPortRef, PortSession> sessions_;
  DeviceMirror mirror_;
};

}  // namespace
}  // namespace qv::udev_registry

namespace qv::registry {

// Never destroyed: a monitor thread that still runs at process exit may use it until the end.
Backend& backend() {
  static Backend* instance = new udev_registry::UdevBackend();
  return *instance;
}

}  // namespace qv::registry
