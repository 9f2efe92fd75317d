// The USB devices as SetupAPI lists them: the instance IDs of the devices whose USB device
// interface is present, the device behind an interface path, and a device's names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_queries.h"

namespace qv::windows {

// The instance ID written into an interface path as WM_DEVICECHANGE gives it: between the "\\?\"
// prefix and the "#{class}" suffix, with "#" in place of each "\".
std::u16string instanceIdFromPath(const std::u16string& path);

// The key of a device in the mirror: its instance ID without regard to case (interface paths
// carry it in lower case), with "\" written as "#", so that the key of an interface path's device
// comes from the path alone, whatever the device's ID holds.
std::u16string instanceKey(const std::u16string& instanceId);
std::u16string interfaceKey(const std::u16string& path);

// What a device is called, in UTF-8 ("" for unknown), and where it sits. The device's own strings
// come first; then the USB ID database's names of its IDs, else what its driver package calls it,
// never one of the driver's parenthesised placeholders such as "(Standard system devices)".
struct DeviceFacts {
  std::string product;              // the bus-reported description
  std::string manufacturer;         // the manufacturer string descriptor
  std::string catalogProduct;       // the database's product name, else the device description
  std::string catalogManufacturer;  // the database's vendor name, else the manufacturer property
  std::u16string parent;            // the parent's instance ID, or ""
};

// A device as read from SetupAPI: its facts, and the request that would read its manufacturer
// string from the device (none when there is nothing to ask).
struct DeviceReading {
  std::u16string instanceId;
  DeviceFacts facts;
  std::optional<HubRequest> hub;
  // The information set it was read from, destroyed with the last copy: kept until the device's
  // event is out (destroying a set costs more than reading it).
  std::shared_ptr<void> set;
};

// The string descriptor, when the device gave one, names the manufacturer.
void applyManufacturerString(DeviceFacts& facts, const std::u16string& text);

// The device with that instance ID; none when SetupAPI does not know it.
std::optional<DeviceReading> readDevice(const std::u16string& instanceId);

// The device behind an interface path: opened by the instance ID the path carries, else through
// the interface itself (for an ID that holds a "#"); none when SetupAPI knows neither.
std::optional<DeviceReading> readInterfaceDevice(const std::u16string& path);

// The devices with a present GUID_DEVINTERFACE_USB_DEVICE interface, read from the listing
// itself (opening each device again costs as much as listing it); none when SetupAPI cannot list
// them.
std::optional<std::vector<DeviceReading>> presentUsbDevices();

}  // namespace qv::windows
