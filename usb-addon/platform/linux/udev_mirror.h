// The udev devices as registry entries: each USB device present is a live "IOUSBDevice" entry,
// and each of its ancestors an entry too, so that the registry's ancestor search walks the
// device's udev parents, nearest first. Entry IDs come from one process-wide counter: never 0,
// the same for a device from its appearance to its removal, never reused for another device. Not
// thread-safe: the udev backend guards it.
#pragma once

#include <libudev.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "udev_handles.h"

namespace qv::udev_registry {

class DeviceMirror {
 public:
  // A USB device is present (listed, or announced by "add"): its entry and those of its
  // ancestors are added unless they exist already, ancestors first. A device seen twice (listed
  // and announced) is added once.
  void deviceAdded(udev_device* device);

  // A USB device was announced by "remove": its entry is terminated, and so are ancestors that
  // are no USB devices and no longer have children. A device never seen is ignored.
  void deviceRemoved(const std::string& syspath);

  // Brings the entries in line with the USB devices listed now, after events may have been lost:
  // adds the ones not yet known, terminates the known ones that are no longer listed.
  void resync(const std::vector<DevicePtr>& present);

  // Drops every entry without notifications.
  void clear();

  size_t size() const { return nodes_.size(); }

 private:
  struct Node {
    uint64_t id;
    std::string parent;  // syspath; empty for none
    bool usbDevice;      // announced as a USB device: listed, or by its own "add"
    size_t children;
  };

  // The entry of `device` as an ancestor: added, as an entry nobody is notified of, if missing.
  uint64_t ensureAncestor(udev_device* device);
  // Adds the entries of the device's ancestors where missing and counts the device as its
  // parent's child. Returns the parent's syspath, empty for none.
  std::string linkToParent(udev_device* device, const std::string& syspath);
  void addEntry(udev_device* device, uint64_t id, bool usbDevice);
  void terminate(std::map<std::string, Node>::iterator node);

  std::map<std::string, Node> nodes_;  // key: syspath
};

}  // namespace qv::udev_registry
