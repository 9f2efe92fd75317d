// How a udev device's names appear as registry properties: the four keys the monitor reads, each
// taken from a sysfs attribute or a udev property of the device.
#pragma once

#include <libudev.h>

#include "registry_model.h"

namespace qv::udev_registry {

// The registry properties of one device, read now. Keys whose source is absent are left out.
registry::PropertyMap readRegistryProperties(udev_device* device);

}  // namespace qv::udev_registry
