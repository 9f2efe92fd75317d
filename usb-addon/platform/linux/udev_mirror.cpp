#include "udev_mirror.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "registry_model.h"
#include "tree_entries.h"
#include "udev_enumeration.h"
#include "udev_properties.h"

namespace qv::udev_registry {
namespace {

constexpr size_t kRemembered = 64;  // removed attachments kept in mind

bool hasText(const registry::PropertyMap& properties, const char* key) {
  auto found = properties.find(key);
  if (found == properties.end()) return false;
  const auto* text = std::get_if<registry::StringValue>(&found->second);
  return text != nullptr && !text->bytes.empty();
}

// Whether both names could be read, each from the device's own string or its database name.
bool bothNamesRead(const registry::PropertyMap& properties) {
  return (hasText(properties, kProductNameKey) || hasText(properties, kProductStringKey)) &&
         (hasText(properties, kVendorNameKey) || hasText(properties, kVendorStringKey));
}

// Whether `now` holds a name that `listed` lacked: the device was still being set up when listed.
// Names that only changed (another database record, say) do not count.
bool completesListing(const registry::PropertyMap& listed, const registry::PropertyMap& now) {
  for (const auto& entry : now) {
    if (hasText(now, entry.first.c_str()) && !hasText(listed, entry.first.c_str())) return true;
  }
  return false;
}

}  // namespace

void DeviceMirror::devicesListed(const std::vector<DevicePtr>& present,
                                 const EventsBehind& busChanged) {
  struct Listing {
    udev_device* device;
    Attachment attachment;
    registry::PropertyMap properties;
  };
  std::vector<Listing> listings;
  listings.reserve(present.size());
  for (const DevicePtr& device : present) {
    Attachment attachment = attachmentOf(device.get());
    if (!attachment.known()) continue;
    listings.push_back({device.get(), attachment, readRegistryProperties(device.get(), names_)});
  }
  // Checked once for the whole listing, so that a quiet bus costs nothing per device: a device
  // replaced at its port while its names were read may have been read partly as its successor.
  if (busChanged()) {
    for (Listing& listing : listings) {
      Attachment now = attachedNow(listing.device);
      if (now.known() && !now.sameAs(listing.attachment)) listing.properties.clear();
    }
  }
  for (Listing& listing : listings) {
    addUsbDevice(listing.device, listing.attachment, std::move(listing.properties), false);
  }
}

void DeviceMirror::deviceAnnounced(udev_device* device, const EventsBehind& eventsBehind) {
  Attachment attachment = attachmentOf(device);
  if (!attachment.known()) return;
  const std::string syspath = udev_device_get_syspath(device);
  // udev's announcement of an attachment whose removal the kernel's channel told already.
  const bool wentBefore = wentLately(syspath, attachment);
  auto known = tree_.find(syspath);
  if (known == tree_.end() || !known->second.usbDevice ||
      !known->second.details.attachment.sameAs(attachment)) {
    // A new device or attachment. Checked after its names were read: names read while it was
    // still attached, with nothing arriving meanwhile, are its own, and one gone before they
    // could be read is not added. One of another attachment than that known at the port may be
    // that one's predecessor's.
    const bool otherKnown = known != tree_.end() && known->second.usbDevice;
    registry::PropertyMap properties = readRegistryProperties(device, names_);
    const bool mayBeGone = wentBefore || otherKnown || !bothNamesRead(properties) || eventsBehind();
    if (mayBeGone && !stillAttached(device)) return;
    addUsbDevice(device, attachment, std::move(properties), true);
    return;
  }
  UdevDetails& own = known->second.details;
  if (own.announced) return;
  own.announced = true;
  registry::PropertyMap listed = std::move(own.listed);
  own.listed.clear();
  // Read anew from sysfs, as the listing did, with what udev has recorded by now: an event of
  // the kernel's carries nothing of udev's.
  DevicePtr current(
      udev_device_new_from_syspath(udev_device_get_udev(device), known->first.c_str()));
  if (!current) return;  // gone already: its removal follows
  registry::PropertyMap now = readRegistryProperties(current.get(), names_);
  if (!completesListing(listed, now)) return;  // complete when listed: present from the start
  // Names read while it was replaced at its port would be partly its successor's; gone, it is
  // removed by the event waiting behind.
  if (eventsBehind() && !stillAttached(device)) return;
  registry::reannounceEntry(known->second.id, std::move(now));
}

void DeviceMirror::addUsbDevice(udev_device* device, Attachment attachment,
                                registry::PropertyMap properties, bool announced) {
  std::string syspath = udev_device_get_syspath(device);
  auto known = tree_.find(syspath);
  if (known != tree_.end() && known->second.usbDevice &&
      !known->second.details.attachment.sameAs(attachment)) {
    // Another attachment at this port, whose removal went unnoticed: it is gone.
    tree_.remove(known);
    known = tree_.find(syspath);
  }
  if (known != tree_.end() && known->second.usbDevice) return;  // listed twice
  UdevDetails own{announced, attachment, announced ? registry::PropertyMap{} : properties};
  if (known == tree_.end()) {
    uint64_t id = device_tree::nextEntryId();
    std::string parentPath = ensureParent(device, syspath);
    // The search for names ends before another USB device: a hub's names are not its devices'.
    tree_.add(syspath, id, std::move(parentPath), true, true, std::move(properties),
              std::move(own));
    return;
  }
  // Known so far only as an ancestor: now a USB device of its own.
  known->second.endsNameSearch = true;
  known->second.details = std::move(own);
  tree_.makeUsbDevice(known, std::move(properties));
}

void DeviceMirror::ensureAncestor(udev_device* device) {
  std::string syspath = udev_device_get_syspath(device);
  if (tree_.contains(syspath)) return;
  std::string parentPath = ensureParent(device, syspath);
  uint64_t id = device_tree::nextEntryId();
  tree_.add(syspath, id, std::move(parentPath), false, isUsbDevice(device),
            readRegistryProperties(device, names_), UdevDetails{false, attachmentOf(device), {}});
}

std::string DeviceMirror::ensureParent(udev_device* device, const std::string& syspath) {
  // The parent is the nearest directory above that is a device. When the one right above is
  // known, libudev need not look it up: each lookup reads the parent's files again, which adds up
  // when a thousand devices share a hub.
  std::string parentPath = syspath.substr(0, syspath.rfind('/'));
  if (tree_.contains(parentPath)) return parentPath;
  udev_device* parent = udev_device_get_parent(device);  // owned by `device`
  if (parent == nullptr) return {};
  ensureAncestor(parent);
  return udev_device_get_syspath(parent);
}

bool DeviceMirror::wentLately(const std::string& syspath, Attachment attachment) const {
  for (const auto& [path, removed] : gone_) {
    if (removed.sameAs(attachment) && path == syspath) return true;
  }
  return false;
}

void DeviceMirror::deviceRemoved(const std::string& syspath, Attachment attachment) {
  if (attachment.known() && !wentLately(syspath, attachment)) {
    if (gone_.size() == kRemembered) gone_.pop_front();
    gone_.emplace_back(syspath, attachment);
  }
  auto node = tree_.find(syspath);
  if (node == tree_.end() || !node->second.usbDevice ||
      !node->second.details.attachment.sameAs(attachment)) {
    return;
  }
  tree_.remove(node);
}

void DeviceMirror::resync(const std::vector<DevicePtr>& present, const EventsBehind& busChanged) {
  std::set<std::string> presentPaths;
  for (const DevicePtr& device : present)
    presentPaths.insert(udev_device_get_syspath(device.get()));
  devicesListed(present, busChanged);
  std::vector<std::string> gone;
  for (const auto& [syspath, node] : tree_.nodes()) {
    if (node.usbDevice && presentPaths.count(syspath) == 0) gone.push_back(syspath);
  }
  for (const std::string& syspath : gone) {
    auto node = tree_.find(syspath);
    if (node != tree_.end()) tree_.remove(node);
  }
}

void DeviceMirror::clear() {
  tree_.clear();
  gone_.clear();
  names_ = DatabaseNames();  // the database file is let go with the last monitor
}

}  // namespace qv::udev_registry
