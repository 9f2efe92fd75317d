// What is known of a USB device beyond SetupAPI's own registry properties: the product string the
// device reported on the bus, its manufacturer string read from the device through its hub, and
// its parent in the device tree. Separate from the rest of the backend because a test double of
// these three stands in where the system cannot produce them on demand.
#pragma once

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <string>

namespace qv::windows {

// A device opened in a SetupAPI device information set.
struct DeviceHandle {
  HDEVINFO set;
  SP_DEVINFO_DATA* data;
};

// The product string the device reported (DEVPKEY_Device_BusReportedDeviceDesc), or "".
std::u16string busReportedDescription(const DeviceHandle& device);

// The device's own manufacturer string, read from its string descriptor through the hub it is
// attached to, or "" (no such string, not attached to a hub, or the hub refused).
std::u16string manufacturerString(const DeviceHandle& device);

// The device instance ID of the device's parent, or "" for none.
std::u16string parentInstanceId(const DeviceHandle& device);

}  // namespace qv::windows
