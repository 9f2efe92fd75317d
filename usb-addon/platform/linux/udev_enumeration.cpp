#include "udev_enumeration.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::udev_registry {
namespace {

constexpr const char* kBusDirectory = "/sys/bus/usb/devices";

bool equals(const char* text, const char* expected) {
  return text != nullptr && std::strcmp(text, expected) == 0;
}

// The device's own path for an entry of the bus directory, which is a relative link such as
// "../../../devices/pci0000:00/0000:00:14.0/usb1". Resolved here, by reading the link and
// dropping ".." against the (real) bus directory, since libudev would otherwise follow the link
// one component at a time. The entry itself is returned when it is no link.
std::string devicePath(const std::string& entry) {
  char target[PATH_MAX];
  ssize_t length = readlink(entry.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] == '/') {
    return entry;
  }
  // Built in place, one component at a time: this runs for every device listed.
  std::string path = kBusDirectory;
  const std::string_view link(target, static_cast<size_t>(length));
  size_t begin = 0;
  while (begin <= link.size()) {
    size_t end = link.find('/', begin);
    if (end == std::string_view::npos) end = link.size();
    const std::string_view part = link.substr(begin, end - begin);
    if (part == "..") {
      const size_t last = path.rfind('/');
      path.erase(last == std::string::npos ? 0 : last);
    } else if (!part.empty() && part != ".") {
      path += '/';
      path += part;
    }
    begin = end + 1;
  }
  return path;
}

}  // namespace

bool isUsbDevice(udev_device* device) {
  return equals(udev_device_get_subsystem(device), "usb") &&
         equals(udev_device_get_devtype(device), "usb_device");
}

// Every device of the USB bus is linked in one directory. Reading it directly costs one device
// lookup per entry; a libudev enumeration would read each device once more to match it.
std::optional<std::vector<DevicePtr>> listUsbDevices(udev* context) {
  DIR* directory = opendir(kBusDirectory);
  if (directory == nullptr) {
    // No USB bus at all (a container, a machine without controllers): no devices.
    if (errno == ENOENT) return std::vector<DevicePtr>{};
    return std::nullopt;
  }
  std::vector<DevicePtr> devices;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = devicePath(std::string(kBusDirectory) + "/" + entry->d_name);
    // A device that went away since the directory was read cannot be opened: not present.
    DevicePtr device(udev_device_new_from_syspath(context, path.c_str()));
    if (device && isUsbDevice(device.get())) devices.push_back(std::move(device));
  }
  closedir(directory);
  return devices;
}

}  // namespace qv::udev_registry
