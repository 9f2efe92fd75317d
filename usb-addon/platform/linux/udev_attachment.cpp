#include "udev_attachment.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>

namespace qv::udev_registry {
namespace {

// The major number of USB device nodes (/dev/bus/usb/BBB/DDD); the minor number is
// (bus - 1) * 128 + (device - 1).
constexpr unsigned kUsbDeviceMajor = 189;
constexpr unsigned kDevicesPerBus = 128;

// A decimal number such as "5" (the attributes); -1 otherwise.
long number(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  return (errno != 0 || *end != '\0' || value < 0) ? -1 : value;
}

}  // namespace

Attachment attachmentOf(udev_device* device) {
  const dev_t node = udev_device_get_devnum(device);
  if (major(node) != kUsbDeviceMajor) return {};
  const unsigned minorNumber = minor(node);
  return Attachment{static_cast<long>(minorNumber / kDevicesPerBus) + 1,
                    static_cast<long>(minorNumber % kDevicesPerBus) + 1};
}

Attachment attachedNow(udev_device* device) {
  // Read from sysfs, not from the event.
  return Attachment{number(udev_device_get_sysattr_value(device, "busnum")),
                    number(udev_device_get_sysattr_value(device, "devnum"))};
}

bool stillAttached(udev_device* device) {
  return attachedNow(device).sameAs(attachmentOf(device));
}

}  // namespace qv::udev_registry
