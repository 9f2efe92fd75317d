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
  // Unknown numbers match anything: a device that does not tell is taken by its path alone.
  bool sameAs(const Attachment& other) const {
    return !known() || !other.known() || (bus == other.bus && device == other.device);
  }
};

// The numbers an event or a listing carries (BUSNUM and DEVNUM).
Attachment attachmentOf(udev_device* device);

// Whether the attachment an "add" tells of is still there: the numbers the device has in sysfs
// now are those of the event. A device unplugged since (or replaced by another at its port) is
// not, and an announcement that comes late must not bring it back.
bool stillAttached(udev_device* device);

}  // namespace qv::udev_registry
