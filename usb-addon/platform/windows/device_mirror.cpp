#include "device_mirror.h"

#include <atomic>
#include <utility>

#include "registry_model.h"

namespace qv::windows {
namespace {

// Ancestors are entries of a class nobody matches: hubs' controllers, buses and the root of the
// tree never announce themselves as USB devices.
constexpr const char* kAncestorClass = "IOService";

// Deeper than any real device tree; only a tree that loops reaches it.
constexpr int kMaximumDepth = 64;

// Process-wide, so that a device seen by a later monitor run never gets the ID an earlier run
// gave another device. Starts above 32 bits so that nothing relies on IDs fitting in 32.
std::atomic<uint64_t> nextEntryId{uint64_t{1} << 32};

registry::PropertyMap nameProperties(const DeviceFacts& facts) {
  // The device's own strings under the keys searched first, up the ancestors, the other names
  // under those searched only when no ancestor has a string of its own (as on Linux). Names that
  // are missing stay absent, so that the search goes on.
  registry::PropertyMap properties;
  const auto set = [&properties](const char* key, const std::string& value) {
    if (!value.empty()) properties[key] = registry::StringValue{value};
  };
  set("USB Product Name", facts.product);
  set("USB Vendor Name", facts.manufacturer);
  set("kUSBProductString", facts.catalogProduct);
  set("kUSBVendorString", facts.catalogManufacturer);
  return properties;
}

}  // namespace

bool DeviceMirror::knowsDevice(const std::u16string& key) const {
  auto known = nodes_.find(key);
  return known != nodes_.end() && known->second.usbDevice;
}

void DeviceMirror::deviceArrived(const std::u16string& instanceId,
                                 const std::optional<DeviceFacts>& facts) {
  auto known = nodes_.find(instanceKey(instanceId));
  if (known == nodes_.end()) {
    addNode(instanceId, facts, nextEntryId++, true, 0);
    return;
  }
  if (known->second.usbDevice) return;  // listed and announced both
  // Known so far only as an ancestor: now a USB device of its own, with its ID kept so that its
  // children's ancestor search still passes through it.
  known->second.usbDevice = true;
  registry::terminateEntry(known->second.id);
  registry::EntryDescription entry;
  entry.id = known->second.id;
  auto parent = nodes_.find(known->second.parent);
  entry.parentId = parent == nodes_.end() ? 0 : parent->second.id;
  if (facts) entry.properties = nameProperties(*facts);
  registry::addEntry(std::move(entry));
}

std::u16string DeviceMirror::ensureAncestor(const std::u16string& instanceId, int depth) {
  std::u16string key = instanceKey(instanceId);
  if (nodes_.count(key) != 0) return key;
  if (depth > kMaximumDepth) return {};
  std::optional<DeviceFacts> facts;
  if (auto reading = readDevice(instanceId)) facts = std::move(reading->facts);
  return addNode(instanceId, facts, nextEntryId++, false, depth);
}

std::u16string DeviceMirror::addNode(const std::u16string& instanceId,
                                     const std::optional<DeviceFacts>& facts, uint64_t id,
                                     bool usbDevice, int depth) {
  // Ancestors first, so that a notification finds the device's parents in the registry.
  std::u16string parentKey;
  if (facts && !facts->parent.empty()) parentKey = ensureAncestor(facts->parent, depth + 1);
  std::u16string key = instanceKey(instanceId);
  if (nodes_.count(key) != 0) return key;  // reached again through a tree that loops
  auto parent = nodes_.find(parentKey);
  if (parent != nodes_.end()) ++parent->second.children;

  registry::EntryDescription entry;
  entry.id = id;
  entry.parentId = parent == nodes_.end() ? 0 : parent->second.id;
  entry.className = usbDevice ? registry::kUsbDeviceClass : kAncestorClass;
  if (facts) entry.properties = nameProperties(*facts);
  nodes_.emplace(key, Node{id, parentKey, usbDevice, 0});
  registry::addEntry(std::move(entry));
  return key;
}

void DeviceMirror::deviceRemoved(const std::u16string& key) {
  auto node = nodes_.find(key);
  if (node == nodes_.end() || !node->second.usbDevice) return;
  terminate(node);
}

// Terminates the entry, then walks up: an ancestor that is no USB device goes with its last child
// (a USB device goes only when its own removal arrives).
void DeviceMirror::terminate(std::map<std::u16string, Node>::iterator node) {
  for (;;) {
    registry::terminateEntry(node->second.id);
    std::u16string parentKey = std::move(node->second.parent);
    nodes_.erase(node);
    node = nodes_.find(parentKey);
    if (node == nodes_.end()) return;
    if (node->second.children > 0) --node->second.children;
    if (node->second.children > 0 || node->second.usbDevice) return;
  }
}

void DeviceMirror::clear() {
  nodes_.clear();
  registry::clearEntries();
}

}  // namespace qv::windows
