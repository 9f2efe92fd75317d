#include "udev_enumeration.h"

#include <cstring>

namespace qv::udev_registry {
namespace {

bool equals(const char* text, const char* expected) {
  return text != nullptr && std::strcmp(text, expected) == 0;
}

}  // namespace

bool isUsbDevice(udev_device* device) {
  return equals(udev_device_get_subsystem(device), "usb") &&
         equals(udev_device_get_devtype(device), "usb_device");
}

std::optional<std::vector<DevicePtr>> listUsbDevices(udev* context) {
  EnumeratePtr enumerate(udev_enumerate_new(context));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return std::nullopt;
  }
  std::vector<DevicePtr> devices;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    // A device that went away since the scan cannot be opened any more; it is simply not present.
    DevicePtr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
    if (device && isUsbDevice(device.get())) devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace qv::udev_registry
