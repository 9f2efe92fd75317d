// Owning handles for libudev objects, so that every path releases what it obtained.
#pragma once

#include <libudev.h>

#include <memory>

namespace qv::udev_registry {

struct UdevUnref {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
  void operator()(udev_hwdb* hwdb) const { udev_hwdb_unref(hwdb); }
};

using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using MonitorPtr = std::unique_ptr<udev_monitor, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using HwdbPtr = std::unique_ptr<udev_hwdb, UdevUnref>;

}  // namespace qv::udev_registry
