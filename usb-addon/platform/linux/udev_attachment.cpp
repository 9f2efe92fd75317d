#include "udev_attachment.h"

#include <cerrno>
#include <cstdlib>

namespace qv::udev_registry {
namespace {

// A decimal number such as "005" (the properties) or "5" (the attributes); -1 otherwise.
long number(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  return (errno != 0 || *end != '\0' || value < 0) ? -1 : value;
}

}  // namespace

Attachment attachmentOf(udev_device* device) {
  return Attachment{number(udev_device_get_property_value(device, "BUSNUM")),
                    number(udev_device_get_property_value(device, "DEVNUM"))};
}

bool stillAttached(udev_device* device) {
  Attachment announced = attachmentOf(device);
  if (!announced.known()) return true;
  // Read from sysfs now, not from the event.
  Attachment present{number(udev_device_get_sysattr_value(device, "busnum")),
                     number(udev_device_get_sysattr_value(device, "devnum"))};
  return present.known() && present.bus == announced.bus && present.device == announced.device;
}

}  // namespace qv::udev_registry
