#include "device_mirror.h"

#include <utility>

#include "registry_model.h"
#include "tree_entries.h"

namespace qv::windows {
namespace {

// Deeper than any real device tree; only a tree that loops reaches it.
constexpr int kMaximumDepth = 64;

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
  auto known = tree_.nodes().find(key);
  return known != tree_.nodes().end() && known->second.usbDevice;
}

void DeviceMirror::deviceArrived(const std::u16string& instanceId,
                                 const std::optional<DeviceFacts>& facts) {
  auto known = tree_.find(instanceKey(instanceId));
  if (known == tree_.end()) {
    addNode(instanceId, facts, device_tree::nextEntryId(), true, 0);
    return;
  }
  if (known->second.usbDevice) return;  // listed and announced both
  // Known so far only as an ancestor: now a USB device of its own.
  tree_.makeUsbDevice(known, facts ? nameProperties(*facts) : registry::PropertyMap{});
}

std::u16string DeviceMirror::ensureAncestor(const std::u16string& instanceId, int depth) {
  std::u16string key = instanceKey(instanceId);
  if (tree_.contains(key)) return key;
  if (depth > kMaximumDepth) return {};
  std::optional<DeviceFacts> facts;
  if (auto reading = readDevice(instanceId)) facts = std::move(reading->facts);
  return addNode(instanceId, facts, device_tree::nextEntryId(), false, depth);
}

std::u16string DeviceMirror::addNode(const std::u16string& instanceId,
                                     const std::optional<DeviceFacts>& facts, uint64_t id,
                                     bool usbDevice, int depth) {
  std::u16string parentKey;
  if (facts && !facts->parent.empty()) parentKey = ensureAncestor(facts->parent, depth + 1);
  std::u16string key = instanceKey(instanceId);
  // No node ends the ancestor search: names missing here are looked for up to the root.
  tree_.add(key, id, std::move(parentKey), usbDevice, false,
            facts ? nameProperties(*facts) : registry::PropertyMap{});
  return key;
}

void DeviceMirror::deviceRemoved(const std::u16string& key) {
  auto node = tree_.find(key);
  if (node == tree_.end() || !node->second.usbDevice) return;
  tree_.remove(node);
}

void DeviceMirror::clear() {
  tree_.clear();
}

}  // namespace qv::windows
