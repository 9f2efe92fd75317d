// The USB devices as registry entries: each device with a present USB device interface is a live
// "IOUSBDevice" entry, and each of its ancestors in the device tree an entry too (device_tree.h),
// all of whose names the registry's ancestor search may find. Keyed by device instance ID. One
// entry ID for a device from its arrival to its removal. Not thread-safe: the backend guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device_tree.h"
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
  // The key of the ancestor with that instance ID, its entry (and its own ancestors') added if
  // missing; "" when `depth` says the tree loops.
  std::u16string ensureAncestor(const std::u16string& instanceId, int depth);
  // Adds the device's node and entry under `id`, with its names, ancestors first.
  std::u16string addNode(const std::u16string& instanceId, const std::optional<DeviceFacts>& facts,
                         uint64_t id, bool usbDevice, int depth);

  device_tree::DeviceTree<std::u16string> tree_;  // key: instanceKey() of the instance ID
};

}  // namespace qv::windows
