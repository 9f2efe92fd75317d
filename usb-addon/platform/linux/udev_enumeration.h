// Listing the USB devices present and telling USB devices from other udev devices.
#pragma once

#include <libudev.h>

#include <optional>
#include <vector>

#include "udev_handles.h"

namespace qv::udev_registry {

// True for a whole USB device (hubs and root hubs included), false for its interfaces, endpoints
// and every device of another subsystem.
bool isUsbDevice(udev_device* device);

// Every USB device present now; none if the listing itself failed.
std::optional<std::vector<DevicePtr>> listUsbDevices(udev* context);

}  // namespace qv::udev_registry
