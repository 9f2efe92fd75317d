// Which events the monitor listens to. udev's daemon announces a device once its rules have run,
// with the database names among the device's properties; where no daemon runs (containers,
// minimal systems) udev's source stays silent and only the kernel's own events arrive.
#pragma once

#include <libudev.h>

namespace qv::udev_registry {

enum class EventSource {
  Udev,    // udev's announcements; names from the device and from udev's properties
  Kernel,  // the kernel's announcements; names from the device and from the hardware database
};

// udev's source while its daemon runs (its control socket exists, libudev's own test), else the
// kernel's. Asked anew for every monitor run.
EventSource currentEventSource(udev* context);

// The name libudev knows the source by: "udev" or "kernel".
const char* netlinkName(EventSource source);

}  // namespace qv::udev_registry
