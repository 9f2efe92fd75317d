// The USB devices as SetupAPI lists them: the instance IDs of the devices whose USB device
// interface is present, the instance ID behind an interface path, and a device's names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::windows {

// The instance ID of the device that exposes the interface at `path` (as WM_DEVICECHANGE gives
// it): asked of SetupAPI, else read from the path itself (its form is the instance ID with "\"
// as "#", between the "\\?\" prefix and the "#{class}" suffix).
std::u16string instanceIdOfInterface(const std::u16string& path);

// What a device is called, in UTF-8, and where it sits.
struct DeviceFacts {
  std::string product;       // bus-reported description, else the device description; or ""
  std::string manufacturer;  // string descriptor, else the manufacturer property; or ""
  std::u16string parent;     // the parent's instance ID, or ""
};

// The facts of the device with that instance ID; none when SetupAPI does not know it.
std::optional<DeviceFacts> readDeviceFacts(const std::u16string& instanceId);

struct PresentDevice {
  std::u16string instanceId;
  DeviceFacts facts;
};

// The devices with a present GUID_DEVINTERFACE_USB_DEVICE interface, their facts read from the
// listing itself (opening each device again costs as much as listing it); none when SetupAPI
// cannot list them.
std::optional<std::vector<PresentDevice>> presentUsbDevices();

// Instance IDs are compared without regard to case (interface paths carry them in lower case).
std::u16string instanceKey(const std::u16string& instanceId);

}  // namespace qv::windows
