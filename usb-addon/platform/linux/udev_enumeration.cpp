#include "udev_enumeration.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <string>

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

// Every device of the USB bus is linked in this one directory. Reading it directly costs one
// device lookup per entry; a libudev enumeration would read each device once more to match it.
std::optional<std::vector<DevicePtr>> listUsbDevices(udev* context) {
  DIR* directory = opendir("/sys/bus/usb/devices");
  if (directory == nullptr) {
    // No USB bus at all (a container, a machine without controllers): no devices.
    if (errno == ENOENT) return std::vector<DevicePtr>{};
    return std::nullopt;
  }
  std::vector<DevicePtr> devices;
  std::string path;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    path = std::string("/sys/bus/usb/devices/") + entry->d_name;
    // A device that went away since the directory was read cannot be opened: not present.
    DevicePtr device(udev_device_new_from_syspath(context, path.c_str()));
    if (device && isUsbDevice(device.get())) devices.push_back(std::move(device));
  }
  closedir(directory);
  return devices;
}

}  // namespace qv::udev_registry
