// What tells one attachment of a USB device from another at the same port: the kernel numbers
// every device on its bus anew each time one is attached, so the bus and device numbers identify
// one attachment, where the device's path names only the port.
#pragma once

#include <libudev.h>

namespace qv::udev_registry {

struct Attachment {
  long bus = -1;  // -1: not known
  long device = -1;

  bool known() const { return bus >= 0 && device >= 0; }
  // An unknown number matches nothing: a device half set up (or half gone) that does not tell
  // its numbers yet is never taken for an attachment that does.
  bool sameAs(const Attachment& other) const {
    return known() && other.known() && bus == other.bus && device == other.device;
  }
};

// The numbers of the device node an event or a listing carries. The kernel numbers a USB
// device's node after its bus and device numbers, so they come with the device's own
// description, without the udev database record that the BUSNUM and DEVNUM properties would make
// libudev read for a listed device.
Attachment attachmentOf(udev_device* device);

// The numbers the device at the event's or listing's path has in sysfs now; unknown where no
// device is there (or not yet numbered).
Attachment attachedNow(udev_device* device);

// Whether the attachment an "add" tells of is still there: the numbers the device has in sysfs
// now are those of the event. A device unplugged since (or replaced by another at its port) is
// not, and an announcement that comes late must not bring it back. An event without numbers
// tells of nothing that can be checked: not attached.
bool stillAttached(udev_device* device);

}  // namespace qv::udev_registry
