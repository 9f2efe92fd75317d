// The udev devices as registry entries: each USB device present is a live "IOUSBDevice" entry,
// and each of its udev parents an entry too (device_tree.h). The registry's ancestor search ends
// at the next USB device: a hub's names are the hub's, never those of the devices behind it. One
// entry ID for each attachment of a device from its appearance to its removal. A device is known
// by its path and its attachment (udev_attachment.h): announcements and removals of another
// attachment at the same port are not taken for this one's. Not thread-safe: the udev backend
// guards it.
#pragma once

#include <libudev.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device_tree.h"
#include "udev_attachment.h"
#include "udev_handles.h"
#include "udev_properties.h"

namespace qv::udev_registry {

class DeviceMirror {
 public:
  // Where the database names of the devices come from from now on.
  void setDatabaseNames(DatabaseNames names) { names_ = std::move(names); }

  // Asked after names were read: whether events arrived meanwhile, so that the device may have
  // gone, or been replaced at its port, while they were read.
  using EventsBehind = std::function<bool()>;

  // USB devices are listed as present: their entries and those of their ancestors are added
  // unless they exist already, ancestors first. One that does not tell its numbers yet is still
  // being set up: its announcement follows, and it is taken then. Where the bus changed while the
  // names were read, a device whose port now holds another attachment keeps none of them (they
  // may be partly its successor's); one simply gone keeps what could be read.
  void devicesListed(const std::vector<DevicePtr>& present, const EventsBehind& busChanged);

  // A USB device is announced by "add", on either channel. Unknown so far, it is added as when
  // listed, provided it is still attached: that is checked in sysfs when the announcement may
  // come after the device went (`eventsBehind`, asked once its names are read: it may have gone,
  // or been replaced at its port, while they were read; or the announcement is of an attachment
  // whose removal was taken lately, as udev's after the kernel's removal), when another
  // attachment is known at its port, and whenever a name could not be read, so that a device
  // gone before its names were read is not added at all (and its removal then finds nothing).
  // An announcement of another attachment than the one known at its path means that one went
  // unnoticed: it is terminated, this one added. Listed but not yet announced, the device was
  // either complete when listed (this is the announcement of a device plugged in while the
  // monitor started, or one replayed, as `udevadm trigger` does): nothing changes; or a name was
  // still missing then (still being plugged in, or set up by udev) that can be read now: its
  // entry appears anew, so it is matched, and named, as it is now, unless it may have gone
  // meanwhile. A repeated announcement changes nothing, and so does one without numbers.
  void deviceAnnounced(
      udev_device* device, const EventsBehind& eventsBehind = [] { return true; });

  // A USB device was announced by "remove": its entry is terminated, and so are ancestors that
  // are no USB devices and no longer have children. A device never seen, or the removal of
  // another attachment than the one known at that path (or of none), is ignored. Either way the
  // attachment counts as gone from now on.
  void deviceRemoved(const std::string& syspath, Attachment attachment);

  // Brings the entries in line with the USB devices listed now, after events may have been lost:
  // adds the ones not yet known (as listed), terminates the known ones that are no longer listed.
  void resync(const std::vector<DevicePtr>& present, const EventsBehind& busChanged);

  // Drops every entry without notifications, and the way of naming.
  void clear();

  size_t size() const { return tree_.size(); }

 private:
  // A node is a USB device of its own once listed, or announced by its own "add"; the search for
  // names ends at any of the USB device type, taken as one or not.
  struct UdevDetails {
    bool announced;  // its own "add" has arrived
    Attachment attachment;
    registry::PropertyMap listed;  // listed, not yet announced: the properties read then
  };
  using Tree = device_tree::DeviceTree<std::string, UdevDetails>;  // key: syspath

  // Adds the device with the properties read from it, or makes an entry known only as an
  // ancestor a USB device of its own. A known device of another attachment at its path is
  // terminated first.
  void addUsbDevice(udev_device* device, Attachment attachment, registry::PropertyMap properties,
                    bool announced);

  // The node of `device` as an ancestor, added if missing.
  void ensureAncestor(udev_device* device);
  // Adds the nodes of the device's ancestors where missing. Returns the parent's syspath, empty
  // for none.
  std::string ensureParent(udev_device* device, const std::string& syspath);

  // Whether the attachment at `syspath` was removed lately.
  bool wentLately(const std::string& syspath, Attachment attachment) const;

  Tree tree_;
  // The attachments removed last, oldest first: their other channel's late announcements follow
  // within moments. A few suffice: past them, a late announcement still has its removal waiting
  // behind it, or finds a name missing.
  std::deque<std::pair<std::string, Attachment>> gone_;
  DatabaseNames names_;
};

}  // namespace qv::udev_registry
