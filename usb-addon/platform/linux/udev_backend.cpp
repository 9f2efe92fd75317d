// The registry backend over libudev: each notification port listens to the kernel's and udev's
// announcements of USB devices, lists the devices present into the registry, and on the monitor
// thread turns the "add" and "remove" events into added and terminated entries.
#include <map>
#include <mutex>
#include <string>

#include "registry_model.h"
#include "udev_attachment.h"
#include "udev_enumeration.h"
#include "udev_event_source.h"
#include "udev_handles.h"
#include "udev_mirror.h"
#include "udev_properties.h"

namespace qv::udev_registry {
namespace {

struct PortSession {
  UdevPtr context;
  EventChannels channels;
};

class UdevBackend final : public registry::Backend {
 public:
  bool portCreated(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    PortSession session{UdevPtr(udev_new()), EventChannels()};
    if (!session.context) return false;
    // Bound before the devices are listed, so a device that appears in between is both listed
    // and announced (the mirror takes it once) and none is missed.
    if (!session.channels.bind(session.context.get())) return false;
    auto present = listUsbDevices(session.context.get());
    if (!present) return false;
    // The mirror is empty when no other port watches: the first port opens the database.
    if (sessions_.empty()) mirror_.setDatabaseNames(DatabaseNames(session.context.get()));
    const EventChannels& channels = session.channels;
    mirror_.devicesListed(*present, [&channels] { return channels.anythingWaiting(); });
    sessions_[port] = std::move(session);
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
    return session == sessions_.end() ? -1 : session->second.channels.fd();
  }

  void pump(IONotificationPortRef port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto session = sessions_.find(port);
    if (session == sessions_.end()) return;
    PortSession& current = session->second;
    // One event per call: its notifications fire as soon as it is taken, and the source fires
    // again for the next while the descriptor is readable.
    current.channels.takeNext(
        [this](udev_device* device, const EventChannels::MoreWaiting& moreWaiting) {
          handleEvent(device, moreWaiting);
        },
        // The kernel dropped events: compare with what is there.
        [this, &current] { relist(current); });
  }

 private:
  void handleEvent(udev_device* device, const EventChannels::MoreWaiting& moreWaiting) {
    if (!isUsbDevice(device)) return;
    const char* action = udev_device_get_action(device);
    if (action == nullptr) return;
    std::string kind = action;
    if (kind == "add") {
      // An announcement with more events behind it once the names are read may come after the
      // device went: its removal may be among them. (udev's announcement of a device whose
      // removal the kernel's channel told already is known to the mirror as one that went.)
      mirror_.deviceAnnounced(device, moreWaiting);
    } else if (kind == "remove") {
      mirror_.deviceRemoved(udev_device_get_syspath(device), attachmentOf(device));
    }
  }

  void relist(PortSession& session) {
    auto present = listUsbDevices(session.context.get());
    const EventChannels& channels = session.channels;
    if (present) mirror_.resync(*present, [&channels] { return channels.anythingWaiting(); });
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
