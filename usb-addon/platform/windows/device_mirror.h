// The USB devices as registry entries: each device with a present USB device interface is a live
// "IOUSBDevice" entry, and each of its ancestors in the device tree an entry too, so that the
// registry's ancestor search walks the device's parents, nearest first. Keyed by device instance
// ID. Entry IDs come from one process-wide counter: never 0, the same for a device from its
// arrival to its removal, never reused. Not thread-safe: the backend guards it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "setup_devices.h"

namespace qv::windows {

class DeviceMirror {
 public:
  // True when the device with that key (instanceKey) is known as a present USB device.
  bool knowsDevice(const std::u16string& key) const;

  // A device is present (listed at start, or announced by its arrival): its entry and those of
  // its ancestors are added unless they exist; the ancestors' facts are read here, without any
  // request to a device. A device already known as such is left alone.
  void deviceArrived(const std::u16string& instanceId, const std::optional<DeviceFacts>& facts);

  // The device with that key went away: its entry is terminated, and so are ancestors that are no
  // USB devices of their own and have no children left. A device never seen is ignored.
  void deviceRemoved(const std::u16string& key);

  // Drops every entry without notifications.
  void clear();

 private:
  struct Node {
    uint64_t id;
    std::u16string parent;  // key of the parent's node; empty for none
    bool usbDevice;         // present with a USB device interface of its own
    size_t children;
  };

  // The key of the ancestor with that instance ID, its entry (and its own ancestors') added if
  // missing; "" when `depth` says the tree loops.
  std::u16string ensureAncestor(const std::u16string& instanceId, int depth);
  // Adds the device's node and entry under `id`, with its names, ancestors first.
  std::u16string addNode(const std::u16string& instanceId, const std::optional<DeviceFacts>& facts,
                         uint64_t id, bool usbDevice, int depth);
  void terminate(std::map<std::u16string, Node>::iterator node);

  std::map<std::u16string, Node> nodes_;  // key: instanceKey() of the instance ID
};

}  // namespace qv::windows
