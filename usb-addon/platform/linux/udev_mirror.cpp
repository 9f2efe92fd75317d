#include "udev_mirror.h"

#include <atomic>
#include <set>
#include <utility>

#include "registry_model.h"
#include "udev_enumeration.h"
#include "udev_properties.h"

namespace qv::udev_registry {
namespace {

// Ancestors that are no USB devices (controllers, buses) are entries of a class nobody matches.
constexpr const char* kOtherDeviceClass = "IOService";

// Process-wide, so that a device seen by a later monitor run never gets the ID an earlier run
// gave another device. Starts above 32 bits so that nothing relies on IDs fitting in 32.
std::atomic<uint64_t> nextEntryId{uint64_t{1} << 32};

}  // namespace

uint64_t DeviceMirror::deviceAdded(udev_device* device) {
  return ensureEntry(device);
}

uint64_t DeviceMirror::ensureEntry(udev_device* device) {
  std::string syspath = udev_device_get_syspath(device);
  auto known = nodes_.find(syspath);
  if (known != nodes_.end()) return known->second.id;

  // The parent belongs to `device` and lives as long as it does.
  udev_device* parent = udev_device_get_parent(device);
  uint64_t parentId = 0;
  std::string parentPath;
  if (parent != nullptr) {
    parentId = ensureEntry(parent);
    parentPath = udev_device_get_syspath(parent);
    ++nodes_.at(parentPath).children;
  }

  bool usbDevice = isUsbDevice(device);
  uint64_t id = nextEntryId++;
  nodes_.emplace(syspath, Node{id, parentPath, usbDevice, 0});
  registry::EntryDescription entry;
  entry.id = id;
  entry.parentId = parentId;
  entry.className = usbDevice ? registry::kUsbDeviceClass : kOtherDeviceClass;
  entry.properties = readRegistryProperties(device);
  registry::addEntry(std::move(entry));
  return id;
}

void DeviceMirror::deviceRemoved(const std::string& syspath) {
  auto node = nodes_.find(syspath);
  if (node == nodes_.end() || !node->second.usbDevice) return;
  terminate(node);
}

// Terminates the entry, then walks up: an ancestor that is no USB device goes with its last child
// (a USB device only goes when its own "remove" arrives).
void DeviceMirror::terminate(std::map<std::string, Node>::iterator node) {
  for (;;) {
    registry::terminateEntry(node->second.id);
    std::string parentPath = std::move(node->second.parent);
    nodes_.erase(node);
    node = nodes_.find(parentPath);
    if (node == nodes_.end()) return;
    if (--node->second.children > 0 || node->second.usbDevice) return;
  }
}

void DeviceMirror::resync(const std::vector<DevicePtr>& present) {
  std::set<std::string> presentPaths;
  for (const DevicePtr& device : present) {
    presentPaths.insert(udev_device_get_syspath(device.get()));
    ensureEntry(device.get());
  }
  std::vector<std::string> gone;
  for (const auto& [syspath, node] : nodes_) {
    if (node.usbDevice && presentPaths.count(syspath) == 0) gone.push_back(syspath);
  }
  for (const std::string& syspath : gone) deviceRemoved(syspath);
}

void DeviceMirror::clear() {
  nodes_.clear();
  registry::clearEntries();
}

}  // namespace qv::udev_registry
