// What is known of a USB device beyond SetupAPI's own registry properties: the product string the
// device reported on the bus, its parent in the device tree, and its manufacturer string read from
// the device through its hub. Separate from the rest of the backend because a test double of these
// stands in where the system cannot produce them on demand.
#pragma once

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

#include <optional>
#include <string>

namespace qv::windows {

// A device opened in a SetupAPI device information set.
struct DeviceHandle {
  HDEVINFO set;
  SP_DEVINFO_DATA* data;
};

// The product string the device reported (DEVPKEY_Device_BusReportedDeviceDesc), or "".
std::u16string busReportedDescription(const DeviceHandle& device);

// The device's parent in the device tree, or 0 for none.
DEVINST parentNode(const DeviceHandle& device);

// The device instance ID of a node of the device tree, or "".
std::u16string nodeInstanceId(DEVINST node);

// What to ask the hub that a device is attached to for the device's manufacturer string: found in
// the device tree alone, without any request to a device.
struct HubRequest {
  std::u16string hubPath;     // the hub's device interface
  ULONG port = 0;             // the device's port on that hub
  std::u16string instanceId;  // of the device: the hub's answer must be about it
};

// The request for a device whose parent is `hub`; none when the device has no manufacturer string
// to read this way (its parent is no hub, or the tree does not say the port).
std::optional<HubRequest> hubRequestFor(const DeviceHandle& device, DEVINST hub);

// Reads the manufacturer string through the hub: requests to the device, each bounded in time
// (bounded_request.h) and cancelled at once when `stop` is set. "" when the device has none, is
// no longer the one at that port, or does not answer in time.
std::u16string readManufacturerString(const HubRequest& request, HANDLE stop);

}  // namespace qv::windows
