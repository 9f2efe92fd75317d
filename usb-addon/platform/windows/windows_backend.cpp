// The registry backend over Win32: each notification port owns a device window on the monitor
// thread, registered for USB device interface changes before the present devices are listed
// through SetupAPI into the registry. The window only queues what it is told and wakes the port;
// the port's source, on the same thread's run loop, then reads the devices' names and turns the
// changes into added and terminated entries, after the sender of the message has been answered.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "device_mirror.h"
#include "device_window.h"
#include "registry_model.h"
#include "setup_devices.h"

namespace qv::windows {
namespace {

struct PendingChange {
  DeviceChange change;
  std::u16string path;
};

struct PortSession {
  std::unique_ptr<DeviceWindow> window;
  std::deque<PendingChange> pending;
};

class WindowsBackend final : public registry::Backend {
 public:
  bool portCreated(IONotificationPortRef port) override {
    // Registered before the devices are listed, so a device that arrives in between is both
    // listed and announced (the mirror ignores the second sighting) and none is missed.
    auto window = std::make_unique<DeviceWindow>(
        [this, port](DeviceChange change, const std::u16string& path) {
          changeReported(port, change, path);
        });
    if (!window->registered()) return false;
    auto present = presentUsbDevices();
    if (!present) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PresentDevice& device : *present)
      mirror_.deviceArrived(device.instanceId, device.facts);
    sessions_[port].window = std::move(window);
    return true;
  }

  void portDestroyed(IONotificationPortRef port) override {
    std::unique_ptr<DeviceWindow> window;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto session = sessions_.find(port);
      if (session == sessions_.end()) return;
      window = std::move(session->second.window);
      sessions_.erase(session);
      // With no port left nobody watches the devices, so the entries would go stale.
      if (sessions_.empty()) mirror_.clear();
    }
    // Destroyed on this thread, the monitor thread that created it, outside the lock.
  }

  void pump(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto session = sessions_.find(port);
    if (session == sessions_.end()) return;
    while (!session->second.pending.empty()) {
      PendingChange next = std::move(session->second.pending.front());
      session->second.pending.pop_front();
      const std::u16string instanceId = instanceIdOfInterface(next.path);
      if (instanceId.empty()) continue;
      if (next.change == DeviceChange::Arrived) {
        mirror_.deviceArrived(instanceId);
      } else {
        mirror_.deviceRemoved(instanceId);
      }
    }
  }

 private:
  // On the monitor thread, inside the window's message: the sender waits until we return.
  void changeReported(IONotificationPortRef port, DeviceChange change, const std::u16string& path) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto session = sessions_.find(port);
      if (session == sessions_.end()) return;
      session->second.pending.push_back({change, path});
    }
    registry::signalPort(port);
  }

  std::mutex mutex_;
  std::map<IONotificationPortRef, PortSession> sessions_;
  DeviceMirror mirror_;
};

}  // namespace
}  // namespace qv::windows

namespace qv::registry {

// Never destroyed: a monitor thread that still runs at process exit may use it until the end.
Backend& backend() {
  static Backend* instance = new windows::WindowsBackend();
  return *instance;
}

}  // namespace qv::registry
